#include "platform/platform.h"

#include <gtest/gtest.h>

// The layouts the rest of the tree relies on when it writes format blocks and talks to peers.
TEST(PlatformTypes, WidthsMatchWindows) {
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(ULONG), 4u);
    EXPECT_EQ(sizeof(REFERENCE_TIME), 8u);
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(sizeof(HRESULT), 4u);
    EXPECT_LT(E_FAIL, 0);
    EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
}

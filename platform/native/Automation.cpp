// BSTR allocation with the Windows layout, so that code handing strings across an interface
// treats them the same on both builds: a 4-byte byte length, the characters, a 0 character.
#include "platform/native/automation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

unsigned char* Block(BSTR text) {
    return reinterpret_cast<unsigned char*>(text) - kPrefix;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    // The prefix counts bytes in 32 bits; a longer string cannot be described.
    if (ui > (UINT32_MAX - sizeof(OLECHAR)) / sizeof(OLECHAR)) {
        return nullptr;
    }
    const uint32_t bytes = static_cast<uint32_t>(ui * sizeof(OLECHAR));
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) {
        return nullptr;
    }
    std::memcpy(block, &bytes, kPrefix);
    BSTR text = reinterpret_cast<BSTR>(block + kPrefix);
    if (strIn) {
        std::memcpy(text, strIn, bytes);
    } else {
        std::memset(text, 0, bytes);
    }
    text[ui] = 0;
    return text;
}

UINT SysStringLen(BSTR pbstr) {
    if (!pbstr) {
        return 0;
    }
    uint32_t bytes = 0;
    std::memcpy(&bytes, Block(pbstr), kPrefix);
    return bytes / sizeof(OLECHAR);
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) {
        std::free(Block(bstrString));
    }
}

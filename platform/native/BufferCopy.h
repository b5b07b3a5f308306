// Copying a result string into a caller's character buffer the way the Windows string functions
// of the native system do (module file names, profile strings). Native build only.
#pragma once
#include "platform/platform.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace native_system {

// Copies text into a buffer of nSize characters, cut to nSize - 1; returns the characters copied.
template <class Char>
DWORD CopyOut(std::basic_string_view<Char> text, Char* buffer, DWORD nSize) {
    if (buffer == nullptr || nSize == 0) {
        return 0;
    }
    const size_t count = std::min<size_t>(text.size(), nSize - 1);
    std::copy_n(text.begin(), count, buffer);
    buffer[count] = 0;
    return static_cast<DWORD>(count);
}

}  // namespace native_system

// Text conversion with the system's ANSI code page.
#include "platform/Text.h"

#include <climits>

namespace {

// Longer inputs than an int can count are cut there.
int ClampLength(size_t size) {
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    int inLength = ClampLength(text.size());
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), inLength, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), inLength, out.data(), length);
    return out;
}

std::u16string AnsiToUtf16(std::string_view text) {
    std::wstring wide = AnsiToWide(text);
    return std::u16string(wide.begin(), wide.end());
}

std::string WideToAnsi(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    int inLength = ClampLength(text.size());
    // No best-fit mapping: what the code page cannot hold becomes '?', not a look-alike.
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), inLength, nullptr,
                                     0, "?", nullptr);
    if (length <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), inLength, out.data(), length,
                        "?", nullptr);
    return out;
}

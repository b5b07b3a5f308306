// Native profile (INI) reading with the reading rules of the Windows profile functions: section and
// key names compare without case, only the first section of a name is read, blanks around names and
// values are dropped, one pair of matching quotes around a value is removed, a value longer than
// the buffer is cut to nSize - 1 characters, and a missing file, section or key gives the default.
// Files are 8-bit text in the ANSI code page.
#include "platform/Text.h"
#include "platform/native/BufferCopy.h"
#include "platform/native/NativeSystem.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
               return fold(x) == fold(y);
           });
}

// The value of the key in the section, unquoted; nothing when the file, section or key is missing.
std::optional<std::string> ReadProfileValue(std::string_view section, std::string_view key,
                                            const char* fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == ';') {
            continue;
        }
        if (text.front() == '[') {
            if (inSection) {
                break;  // only the first section of that name is read
            }
            const size_t close = text.find(']');
            const auto name =
                text.substr(1, close == std::string_view::npos ? text.npos : close - 1);
            inSection = SameName(Trim(name), section);
            continue;
        }
        const size_t equals = text.find('=');
        if (!inSection || equals == std::string_view::npos ||
            !SameName(Trim(text.substr(0, equals)), key)) {
            continue;
        }
        std::string_view value = Trim(text.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

using native_system::CopyOut;

std::string DefaultText(LPCSTR lpDefault) {
    std::string text = lpDefault != nullptr ? lpDefault : "";
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    // Section and key listing (a null section or key) is not provided.
    std::optional<std::string> value;
    if (lpAppName != nullptr && lpKeyName != nullptr && lpFileName != nullptr) {
        value = ReadProfileValue(lpAppName, lpKeyName, lpFileName);
    }
    const std::string text = value ? *value : DefaultText(lpDefault);
    return CopyOut<char>(text, lpReturnedString, nSize);
}

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                               LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
    std::optional<std::string> value;
    if (lpAppName != nullptr && lpKeyName != nullptr && lpFileName != nullptr) {
        value = ReadProfileValue(WideToAnsi(lpAppName), WideToAnsi(lpKeyName),
                                 WideToAnsi(lpFileName).c_str());
    }
    std::wstring text;
    if (value) {
        text = AnsiToWide(*value);
    } else {
        text = lpDefault != nullptr ? lpDefault : L"";
        while (!text.empty() && text.back() == L' ') {
            text.pop_back();
        }
    }
    return CopyOut<WCHAR>(text, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    std::optional<std::string> value;
    if (lpAppName != nullptr && lpKeyName != nullptr && lpFileName != nullptr) {
        value = ReadProfileValue(lpAppName, lpKeyName, lpFileName);
    }
    if (!value || value->empty()) {
        return static_cast<UINT>(nDefault);
    }
    // Unsigned decimal: the leading digits, wrapping as the platform's conversion does; a value
    // that does not start with a digit reads as 0.
    UINT result = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') {
            break;
        }
        result = result * 10u + static_cast<UINT>(c - '0');
    }
    return result;
}

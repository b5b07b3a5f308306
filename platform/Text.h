// Text conversion between the 8-bit strings of files and configuration and wide strings.
#pragma once
#include "platform/platform.h"

#include <string>
#include <string_view>

// 8-bit text in the ANSI code page (Windows-1252 where the platform has none) to UTF-16 code
// units.
std::u16string AnsiToUtf16(std::string_view text);
// The same as a wide string of the platform (WCHAR).
std::wstring AnsiToWide(std::string_view text);
// Wide text back to the ANSI code page; characters it cannot hold become '?'.
std::string WideToAnsi(std::wstring_view text);

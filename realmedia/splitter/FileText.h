// Text the file stores as bytes (the content description's fields, stream and subtitle track
// names) as players are given it. Every place where such bytes become text goes through here, so
// a title, a pin name and a subtitle payload's name read the same bytes the same way.
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>

// The text ends at the first 0 byte. Up to there, bytes that are well-formed UTF-8 holding at
// least one multi-byte sequence (a byte-order mark counts as one) are read as UTF-8, without a
// byte-order mark at the start; any other bytes (plain ASCII, 8-bit text of a code page, UTF-8
// that is cut short, overlong, a surrogate or beyond U+10FFFF) are widened with the ANSI code
// page. Code points beyond U+FFFF become surrogate pairs. The result never has more units than
// the bytes it came from.
std::u16string FileTextToUtf16(std::string_view bytes);
// The same UTF-16 code units as a wide string of the platform, one unit per WCHAR on every build
// (so a 32-bit wchar_t holds surrogate pairs as two units, as the Windows build's do).
std::wstring FileTextToWide(std::string_view bytes);

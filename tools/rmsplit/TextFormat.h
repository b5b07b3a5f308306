// Small renderings shared by the commands: lines of text, hexadecimal bytes, wide text as UTF-8,
// GUID names, times in seconds.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rmsplit {

// A text report, line by line.
class TextOut {
public:
    // A printf-style line of at most 1023 bytes.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A line of any length.
    void Text(const std::string& line);
    std::string Out;
};

// A printf-style piece of at most 1023 bytes, appended to `text`; avoids chains of string
// additions, which GCC 12 at -O3 misreads.
void AppendF(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Upper-case hexadecimal digits of `size` bytes, without separators.
std::string HexBytes(const BYTE* data, size_t size);
// A wide string of the platform as UTF-8: UTF-16 code units, a surrogate pair as one character
// (on every build; code points beyond U+FFFF in one 32-bit wchar_t are taken too); unpaired
// surrogates and values beyond Unicode become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// UTF-8 text for one line of a terminal: control characters, the quote and the backslash as
// \xNN, everything else as it is.
std::string LineSafe(std::string_view utf8);
// The name of a GUID rmsplit knows (MEDIATYPE_Video, FORMAT_WaveFormatEx, "RV40" for a FOURCC
// subtype, "tag 0x2000" for a wave-format-tag subtype), or its braced upper-case text.
std::string GuidLabel(const GUID& guid);
// A time in 100-ns units as seconds with three decimals ("12.345"); "none" for InvalidTime.
std::string Seconds(REFERENCE_TIME time);
// The shortest decimal text that reads back as `value` ("1", "0.5"); "null" when not finite.
std::string DecimalText(double value);

}  // namespace rmsplit

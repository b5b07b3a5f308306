/*
 * Turns binary values into report text. Both printf-style appenders, AppendF and TextOut::Line, go
 * through AppendV and its fixed buffer, while TextOut::Text appends a finished string of any
 * length. The other functions keep no state and return new strings: WideToUtf8 repairs each
 * character before AppendUtf8 encodes it, and GuidLabel tries a table, then the FOURCC tail, then
 * the plain GUID text.
 */
#include "tools/rmsplit/TextFormat.h"

#include "platform/ReferenceTime.h"
#include "splitter/Packet.h"
#include "host/graph/SinkEvent.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace rmsplit {

namespace {

// The tail that FOURCC and wave-format-tag subtypes share: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
bool HasFourCCTail(const GUID& guid) {
    static constexpr BYTE kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return guid.Data2 == 0x0000 && guid.Data3 == 0x0010 &&
           std::memcmp(guid.Data4, kTail, sizeof kTail) == 0;
}

// vsnprintf cuts a longer piece to the 1023 bytes that fit before the terminator, and nothing
// reports the cut. `args` is spent afterwards, so the caller may only va_end it.
void AppendV(std::string& text, const char* format, va_list args) {
    char piece[1024];
    std::vsnprintf(piece, sizeof piece, format, args);
    text += piece;
}

// The caller passes a value up to U+10FFFF that is no surrogate; WideToUtf8 replaces others first.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

void AppendF(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(text, format, args);
    va_end(args);
}

void TextOut::Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(Out, format, args);
    va_end(args);
    Out += '\n';
}

void TextOut::Text(const std::string& line) {
    Out += line;
    Out += '\n';
}

std::string HexBytes(const BYTE* data, size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return text;
}

std::string WideToUtf8(std::wstring_view text) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        // The filter's strings hold UTF-16 units on both builds, a 32-bit wchar_t too.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            const char32_t low = static_cast<char32_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A surrogate still here found no partner. Only this unit is replaced; the one after it is
        // read on its own in the next round.
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string LineSafe(std::string_view utf8) {
    std::string out;
    for (char c : utf8) {
        // As a signed char, the bytes of a multi-byte character would be negative, pass the `<
        // 0x20` test and be escaped.
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '"' || b == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string GuidLabel(const GUID& guid) {
    struct Known {
        const GUID* Guid;
        const char* Name;
    };
    static const Known kKnown[] = {
        {&GUID_NULL, "GUID_NULL"},
        {&MEDIATYPE_Video, "MEDIATYPE_Video"},
        {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
        {&MEDIATYPE_Text, "MEDIATYPE_Text"},
        {&MEDIATYPE_ScriptCommand, "MEDIATYPE_ScriptCommand"},
        {&MEDIATYPE_Stream, "MEDIATYPE_Stream"},
        {&FORMAT_VideoInfo, "FORMAT_VideoInfo"},
        {&FORMAT_VideoInfo2, "FORMAT_VideoInfo2"},
        {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
    };
    // The table comes before the tail test because media types such as MEDIATYPE_Video share that
    // tail and would come out as a FOURCC ("vids").
    for (const Known& known : kKnown) {
        if (IsEqualGUID(guid, *known.Guid)) {
            return known.Name;
        }
    }
    if (HasFourCCTail(guid)) {
        char label[32];
        if (guid.Data1 <= 0xFFFF) {
            std::snprintf(label, sizeof label, "tag 0x%04X", static_cast<unsigned>(guid.Data1));
            return label;
        }
        std::string fourCC;
        bool printable = true;
        // The first character sits in the lowest byte: 0x30345652 reads 52 56 34 30, "RV40". One
        // unprintable byte sends the whole GUID to GuidText.
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = static_cast<unsigned char>(guid.Data1 >> (8 * i));
            printable = printable && c >= 0x20 && c < 0x7F;
            fourCC += static_cast<char>(c);
        }
        if (printable) {
            return fourCC;
        }
    }
    return GuidText(guid);
}

std::string Seconds(REFERENCE_TIME time) {
    // Tested first, as the marker would otherwise be printed as a number of seconds. 123450000
    // gives "12.345".
    if (time == InvalidTime) {
        return "none";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(time) / kReferenceTimePerSecond);
    return text;
}

std::string DecimalText(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    // to_chars ignores the locale, so the decimal separator stays a point. It writes no
    // terminator, hence the string built from the range; the longest double takes 24 characters.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "null";
}

}  // namespace rmsplit

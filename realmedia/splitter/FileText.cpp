// Files of the 1990s and 2000s hold their text in the code page of the machine that made them;
// today's tools (ffmpeg among them) write UTF-8. Bytes of a code page are almost never
// well-formed UTF-8 once they hold a byte above 0x7F, so the strict check below tells the two
// apart without a marker.
#include "realmedia/splitter/FileText.h"

#include "platform/Text.h"

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts; 0 for a continuation byte and for the bytes
// no sequence starts with.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC0 && lead < 0xE0) {
        return 2;
    }
    if (lead >= 0xE0 && lead < 0xF0) {
        return 3;
    }
    return lead >= 0xF0 && lead < 0xF8 ? 4 : 0;
}

// The code point of the well-formed sequence at `at` (moved past it); false when none starts
// there: a stray continuation byte, a lead byte no sequence has, a sequence cut short, an overlong
// form, a surrogate or a value beyond U+10FFFF.
bool NextCodePoint(std::string_view bytes, size_t& at, char32_t& out) {
    // The smallest value a sequence of each length may carry; anything less is overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const size_t length = SequenceLength(lead);
    if (length == 0 || length > bytes.size() - at) {
        return false;
    }
    out = length == 1 ? lead : static_cast<char32_t>(lead & (0x7Fu >> length));
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        if (!IsContinuation(byte)) {
            return false;
        }
        out = (out << 6) | (byte & 0x3F);
    }
    if (out < kLeast[length] || out > 0x10FFFF || (out >= 0xD800 && out < 0xE000)) {
        return false;
    }
    at += length;
    return true;
}

void AppendUtf16(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
        return;
    }
    c -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

// `bytes` as UTF-8, when they are well-formed and hold at least one multi-byte sequence.
bool ReadUtf8(std::string_view bytes, std::u16string& text) {
    text.clear();
    text.reserve(bytes.size());
    bool multiByte = false;
    for (size_t at = 0; at < bytes.size();) {
        char32_t c = 0;
        if (!NextCodePoint(bytes, at, c)) {
            return false;
        }
        multiByte = multiByte || c >= 0x80;
        AppendUtf16(text, c);
    }
    if (!text.empty() && text.front() == kByteOrderMark) {
        text.erase(0, 1);
    }
    return multiByte;
}

}  // namespace

std::u16string FileTextToUtf16(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::u16string text;
    if (ReadUtf8(bytes, text)) {
        return text;
    }
    return AnsiToUtf16(bytes);
}

std::wstring FileTextToWide(std::string_view bytes) {
    const std::u16string text = FileTextToUtf16(bytes);
    return std::wstring(text.begin(), text.end());
}

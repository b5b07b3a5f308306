// A strict little JSON reader for checking rmsplit's output: whole documents only, every
// construct of the grammar, no extensions. Parse returns false on anything malformed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Parses JSON text by recursive descent into a tree of JsonValue nodes that tests then query by
// key or index. Parse makes a parser on the stack and calls Value, which picks a method by the
// next character; Object and Array call Value again for what they contain. The methods share one
// cursor, Pos: each starts on the first character of its construct and, on success, leaves Pos
// just past the last. A false result passes straight up to Parse, and the output may then be
// partly filled. A node's Type tells which of its other fields was set.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } Type = Kind::Null;
    bool Boolean = false;
    double Number = 0;
    std::string Text;
    std::vector<JsonValue> Items;
    std::map<std::string, JsonValue> Members;

    // A missing key gives a shared null value instead of inserting one, so lookups can be chained
    // on a const tree: info["a"]["b"] is null when "a" is absent. A missing number therefore reads
    // as 0 and a missing string as empty; check Type where the difference matters.
    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue kMissing;
        auto it = Members.find(key);
        return it == Members.end() ? kMissing : it->second;
    }
    const JsonValue& operator[](size_t i) const {
        static const JsonValue kMissing;
        return i < Items.size() ? Items[i] : kMissing;
    }
};

class MiniJson {
public:
    // Pass a fresh JsonValue: nothing clears `out` first, and members and items are added to what
    // it holds.
    static bool Parse(const std::string& text, JsonValue& out) {
        MiniJson p(text);
        p.Space();
        if (!p.Value(out)) {
            return false;
        }
        p.Space();
        // Anything but whitespace after the one value makes the document malformed, as in "{} x".
        return p.Pos == p.Text.size();
    }

private:
    explicit MiniJson(const std::string& text) : Text(text) {}

    void Space() {
        while (Pos < Text.size() &&
               (Text[Pos] == ' ' || Text[Pos] == '\n' || Text[Pos] == '\r' || Text[Pos] == '\t')) {
            ++Pos;
        }
    }
    // Matches a prefix only: for "truex" it succeeds and leaves Pos on the x, which the caller
    // then rejects as neither a separator nor the end. Near the end of the text, compare sees a
    // shorter piece and reports a mismatch.
    bool Literal(const char* word) {
        const std::string w = word;
        if (Text.compare(Pos, w.size(), w) != 0) {
            return false;
        }
        Pos += w.size();
        return true;
    }
    bool Value(JsonValue& v) {
        if (Pos >= Text.size()) {
            return false;
        }
        const char c = Text[Pos];
        if (c == '{') {
            return Object(v);
        }
        if (c == '[') {
            return Array(v);
        }
        if (c == '"') {
            v.Type = JsonValue::Kind::String;
            return String(v.Text);
        }
        if (c == 't' || c == 'f') {
            v.Type = JsonValue::Kind::Bool;
            v.Boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        // Type is not set here; it is Null already in a fresh node.
        if (c == 'n') {
            return Literal("null");
        }
        // Every other character lands here, and Number refuses whatever does not begin with a
        // digit or a minus and a digit.
        return Number(v);
    }
    // Value calls this with Pos on the opening brace, so it is skipped unchecked.
    bool Object(JsonValue& v) {
        v.Type = JsonValue::Kind::Object;
        ++Pos;
        Space();
        // The empty object is handled before the loop because the loop demands a key on each
        // round; that is also what refuses a trailing comma, as in {"a":1,}.
        if (Pos < Text.size() && Text[Pos] == '}') {
            ++Pos;
            return true;
        }
        for (;;) {
            Space();
            std::string key;
            if (Pos >= Text.size() || Text[Pos] != '"' || !String(key)) {
                return false;
            }
            Space();
            if (Pos >= Text.size() || Text[Pos++] != ':') {
                return false;
            }
            Space();
            JsonValue member;
            // A repeated key is an error, not an overwrite.
            if (!Value(member) || v.Members.count(key)) {
                return false;
            }
            v.Members[key] = std::move(member);
            Space();
            if (Pos >= Text.size()) {
                return false;
            }
            if (Text[Pos] == '}') {
                ++Pos;
                return true;
            }
            if (Text[Pos++] != ',') {
                return false;
            }
        }
    }
    bool Array(JsonValue& v) {
        v.Type = JsonValue::Kind::Array;
        ++Pos;
        Space();
        if (Pos < Text.size() && Text[Pos] == ']') {
            ++Pos;
            return true;
        }
        for (;;) {
            Space();
            JsonValue item;
            // After a comma an item must follow: in [1,] Value meets the bracket and fails.
            if (!Value(item)) {
                return false;
            }
            v.Items.push_back(std::move(item));
            Space();
            if (Pos >= Text.size()) {
                return false;
            }
            if (Text[Pos] == ']') {
                ++Pos;
                return true;
            }
            if (Text[Pos++] != ',') {
                return false;
            }
        }
    }
    // Appends the decoded text to `out`, without the quotes; also used for object keys. Running
    // out of text before the closing quote is a failure.
    bool String(std::string& out) {
        ++Pos;  // the opening quote
        while (Pos < Text.size()) {
            const unsigned char c = static_cast<unsigned char>(Text[Pos++]);
            if (c == '"') {
                return true;
            }
            // Raw control characters, line breaks and tabs among them, must be written as escapes
            // in JSON.
            if (c < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (Pos >= Text.size()) {
                return false;
            }
            const char e = Text[Pos++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // Pos never exceeds the size here, so the unsigned subtraction cannot wrap.
                    if (Text.size() - Pos < 4) {
                        return false;
                    }
                    const uint32_t code = std::stoul(Text.substr(Pos, 4), nullptr, 16);
                    Pos += 4;
                    Utf8(code, out);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    // Writes one, two or three bytes, enough for the four hex digits of an escape: 0x41 stays 41,
    // 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
    static void Utf8(uint32_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool Number(JsonValue& v) {
        const size_t start = Pos;
        if (Pos < Text.size() && Text[Pos] == '-') {
            ++Pos;
        }
        const size_t digits = Pos;
        while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
            ++Pos;
        }
        // A lone zero may start a number but no digit may follow it: 0 and -0.5 pass, 01 does not.
        if (Pos == digits || (Text[digits] == '0' && Pos - digits > 1)) {
            return false;
        }
        // The increment steps over the point before Digits looks, so "1." fails for want of a
        // digit.
        if (Pos < Text.size() && Text[Pos] == '.' && !Digits(++Pos)) {
            return false;
        }
        if (Pos < Text.size() && (Text[Pos] == 'e' || Text[Pos] == 'E')) {
            ++Pos;
            if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
                ++Pos;
            }
            if (!Digits(Pos)) {
                return false;
            }
        }
        v.Type = JsonValue::Kind::Number;
        v.Number = std::stod(Text.substr(start, Pos - start));
        return true;
    }

    // One or more digits from `at`, which Pos then passes.
    bool Digits(size_t at) {
        // Pos moves even when no digit is found, which is harmless because the callers then give
        // up.
        Pos = at;
        while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9') {
            ++Pos;
        }
        return Pos > at;
    }

    // A reference, not a copy: the parsed string must outlive the parser, which lives only inside
    // Parse.
    const std::string& Text;
    size_t Pos = 0;
};

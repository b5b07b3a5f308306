/*
 * Builds JSON text in one string as the caller names its parts in order. BeforeValue runs ahead of
 * each key, value and opening bracket and decides whether a comma is due, using a stack with one
 * flag per open container. Each Begin call needs its matching End, since the End calls pop that
 * stack without checking it.
 */
#include "tools/rmsplit/JsonWriter.h"

#include "tools/rmsplit/TextFormat.h"

#include <cstdio>

namespace rmsplit {

// For {"a":1,"b":2}, key a finds the flag false and sets it, value 1 only clears AfterKey, and key
// b finds the flag true and writes the comma. At the top level the stack is empty and no comma is
// written.
void JsonWriter::BeforeValue() {
    if (AfterKey) {
        AfterKey = false;
        return;
    }
    if (!HasMembers.empty()) {
        if (HasMembers.back()) {
            Out += ',';
        }
        HasMembers.back() = true;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    Out += '{';
    HasMembers.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    Out += '}';
    HasMembers.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    Out += '[';
    HasMembers.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    Out += ']';
    HasMembers.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    Quoted(name, true);
    Out += ':';
    AfterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view bytes) {
    BeforeValue();
    Quoted(bytes, true);
    return *this;
}

JsonWriter& JsonWriter::Utf8(std::string_view text) {
    BeforeValue();
    Quoted(text, false);
    return *this;
}

JsonWriter& JsonWriter::Double(double value) {
    BeforeValue();
    Out += DecimalText(value);
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    BeforeValue();
    Out += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    Out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    Out += "null";
    return *this;
}

void JsonWriter::Quoted(std::string_view bytes, bool latin1) {
    Out += '"';
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Quote and backslash must be tested first, because both also lie in the printable range
        // that is copied unchanged.
        if (b == '"' || b == '\\') {
            Out += '\\';
            Out += c;
        } else if (b >= 0x20 && b < 0x7F) {
            Out += c;
        } else if (b >= 0x80 && !latin1) {
            Out += c;
        } else if (b >= 0x80) {
            // The code point of the same value, as UTF-8.
            Out += static_cast<char>(0xC0 | (b >> 6));
            Out += static_cast<char>(0x80 | (b & 0x3F));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            Out += escape;
        }
    }
    Out += '"';
}

}  // namespace rmsplit

// A small streaming JSON writer for rmsplit's --json output: objects, arrays, strings, numbers
// and booleans, with commas placed for the caller. String takes byte strings from the file: bytes
// of 0x80 and above are written as the code point of the same value (Latin-1), control bytes as
// escapes, so any input gives valid JSON. Utf8 takes text that is already UTF-8 (pin names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rmsplit {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the enclosing object.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view bytes);
    JsonWriter& Utf8(std::string_view text);
    JsonWriter& Int(int64_t value);
    JsonWriter& Double(double value);  // null when not finite
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    const std::string& Text() const { return Out; }

private:
    void BeforeValue();
    void Quoted(std::string_view bytes, bool latin1);

    std::string Out;
    std::vector<bool> HasMembers;  // one per open object or array
    bool AfterKey = false;
};

}  // namespace rmsplit

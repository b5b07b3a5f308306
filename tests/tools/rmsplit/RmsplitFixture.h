// Running rmsplit (and ffmpeg) as a user does: a scratch folder per test, a command line in, the
// exit status, standard output and standard error out.
#pragma once

#include "tests/tools/rmsplit/MiniJson.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rmsplit_test {

namespace fs = std::filesystem;

inline const std::string kRmsplit = RMS_BINARY_DIR "/tools/rmsplit/rmsplit";

struct Outcome {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline rmtest::Bytes ReadBytes(const fs::path& path) {
    const std::string text = ReadAll(path);
    return rmtest::Bytes(text.begin(), text.end());
}

// The bytes of a hexadecimal string, as dump --data writes them.
inline rmtest::Bytes FromHex(const std::string& hex) {
    rmtest::Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<BYTE>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// A path in single quotes for the shell.
inline std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

inline bool OneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// Every line of JSON Lines output, parsed; false when a line is not one JSON document.
inline bool ParseJsonLines(const std::string& text, std::vector<JsonValue>& lines) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        JsonValue value;
        if (!MiniJson::Parse(line, value)) {
            ADD_FAILURE() << "not JSON: " << line;
            return false;
        }
        lines.push_back(std::move(value));
    }
    return true;
}

class Rmsplit : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rmsplitXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        ASSERT_TRUE(fs::exists(kRmsplit)) << kRmsplit << " is built with the tests";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }

    // Runs rmsplit with `args` (already quoted as needed).
    Outcome Exec(const std::string& args) { return Shell("'" + kRmsplit + "' " + args); }
    // Runs any command line, capturing its outputs.
    Outcome Shell(const std::string& command) {
        const fs::path out = Dir / "stdout";
        const fs::path err = Dir / "stderr";
        const std::string line =
            command + " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(line.c_str());
        Outcome run;
        run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.Out = ReadAll(out);
        run.Err = ReadAll(err);
        return run;
    }
    // Writes `bytes` to a file in the scratch folder; returns its path quoted for the shell.
    std::string Write(const std::string& name, const rmtest::Bytes& bytes) {
        const fs::path path = Dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Quote(path);
    }
    // The JSON Lines of `rmsplit dump FILE --json ARGS`; fails the test on a bad exit.
    std::vector<JsonValue> DumpJson(const std::string& file, const std::string& args = "") {
        const Outcome run = Exec("dump " + file + " --json " + args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(run.Err.empty()) << run.Err;
        std::vector<JsonValue> lines;
        EXPECT_TRUE(ParseJsonLines(run.Out, lines));
        return lines;
    }

    fs::path Dir;
};

// The events of one pin, in the order that pin's sink received them.
inline std::vector<JsonValue> EventsOfPin(const std::vector<JsonValue>& lines, int pin) {
    std::vector<JsonValue> events;
    for (const JsonValue& line : lines) {
        // Graph events name no pin.
        if (line["pin"].Type == JsonValue::Kind::Number && line["pin"].Number == pin) {
            events.push_back(line);
        }
    }
    return events;
}

inline std::vector<JsonValue> SamplesOf(const std::vector<JsonValue>& events) {
    std::vector<JsonValue> samples;
    for (const JsonValue& event : events) {
        if (event["event"].Text == "sample") {
            samples.push_back(event);
        }
    }
    return samples;
}

}  // namespace rmsplit_test

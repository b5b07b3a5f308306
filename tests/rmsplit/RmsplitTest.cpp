// rmsplit as a user runs it: exit statuses, messages, and output that parses.
#include "tests/rmsplit/MiniJson.h"
#include "tests/support/CaseName.h"
#include "tests/support/RMWriter.h"
#include "tests/support/SampleFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The macro must expand to a string literal, since it is joined to the rest of the path at compile
// time. SetUp checks that the program exists there before a test body runs.
const std::string kRmsplit = RMS_BINARY_DIR "/tools/rmsplit/rmsplit";

// Status keeps -1 unless the command exited normally, so it cannot be mistaken for the 0, 1 or 2
// that the tests expect.
struct Outcome {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Binary mode keeps the bytes exact, which the comparison of the sample file needs. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Rmsplit : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and Dir
        // can take the path only after the call.
        std::string pattern = (fs::temp_directory_path() / "rmsplitXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
        ASSERT_TRUE(fs::exists(kRmsplit)) << kRmsplit << " is built with the tests";
    }
    // GoogleTest runs this even after a fatal failure in SetUp. The error_code overload keeps a
    // failed cleanup from throwing out of the test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }

    // Runs rmsplit with `args` (already quoted as needed).
    Outcome Exec(const std::string& args) {
        // Each run truncates and reuses these two files. The Outcome therefore carries copies of
        // their text, and an earlier result stays valid after the next Exec.
        const fs::path out = Dir / "stdout";
        const fs::path err = Dir / "stderr";
        // The paths are quoted here but the arguments are not, so that one string can hold several
        // words, or none at all.
        const std::string command =
            "'" + kRmsplit + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        Outcome run;
        // std::system returns a wait status, not an exit code, so it has to be unpacked before it
        // can be compared with 0, 1 or 2.
        run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.Out = ReadAll(out);
        run.Err = ReadAll(err);
        return run;
    }
    // Returns the path in single quotes, ready to be pasted into the arguments of Exec but not fit
    // for opening the file from C++. The stream is a temporary, so the data is flushed and closed
    // before the return, and the program can read it at once.
    std::string Write(const std::string& name, const rmtest::Bytes& bytes) {
        const fs::path path = Dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return "'" + path.string() + "'";
    }

    fs::path Dir;
};

// True when the only newline is the last character. For "a\nb\n" the first newline is at 1 and the
// last character at 3, so it fails, as does text without a final newline.
bool OneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST_F(Rmsplit, HelpAndVersion) {
    Outcome help = Exec("--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("usage: rmsplit"), std::string::npos);
    EXPECT_NE(help.Out.find("info FILE [--json]"), std::string::npos);
    EXPECT_NE(help.Out.find("sample OUT.rm"), std::string::npos);
    EXPECT_TRUE(help.Err.empty());
    Outcome version = Exec("--version");
    EXPECT_EQ(version.Status, 0);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(version.Out.rfind("rmsplit ", 0), 0u);
    EXPECT_TRUE(OneLine(version.Out));
}

struct UsageCase {
    const char* Name;
    const char* Args;
};

// Takes the parameter through WithParamInterface because Rmsplit already derives from Test;
// TestWithParam would bring in a second Test base.
class RmsplitUsage : public Rmsplit, public ::testing::WithParamInterface<UsageCase> {};

// The cases name files that the test does not create. Requiring status 2, not the 1 of an
// unreadable file, shows that bad arguments are reported as such whatever the files are.
TEST_P(RmsplitUsage, IsAUsageError) {
    Outcome run = Exec(GetParam().Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Out.empty());
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    EXPECT_EQ(run.Err.rfind("rmsplit: ", 0), 0u) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(Arguments, RmsplitUsage,
                         ::testing::Values(UsageCase{"NoCommand", ""},
                                           UsageCase{"UnknownCommand", "frobnicate x"},
                                           UsageCase{"InfoWithoutFile", "info"},
                                           UsageCase{"InfoJsonWithoutFile", "info --json"},
                                           UsageCase{"InfoUnknownOption", "info --yaml x.rm"},
                                           UsageCase{"InfoTwoFiles", "info a.rm b.rm"},
                                           UsageCase{"SampleWithoutOut", "sample"},
                                           UsageCase{"SampleTwoOuts", "sample a.rm b.rm"}),
                         CaseName());

TEST_F(Rmsplit, FilesThatCannotBeReadExitWithOneAndNameTheCode) {
    // Path is already quoted for the shell, whether it comes from Write or is built by hand.
    struct Case {
        std::string Path;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {"'" + (Dir / "missing.rm").string() + "'",
         "file not found (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))"},
        {Write("text.rm", {'n', 'o', 't', ' ', 'r', 'e', 'a', 'l', 'm', 'e', 'd', 'i', 'a'}),
         "not a RealMedia file (E_FAIL)"},
        {Write("empty.rm", {}), "empty file (E_FAIL)"},
        {"'" + Dir.string() + "'", "not a regular file (E_INVALIDARG)"},
    };
    for (const Case& c : cases) {
        // The JSON option must not change how a failure is reported: still one line of text on
        // stderr, with nothing on stdout that a caller might try to parse.
        for (const char* json : {"", " --json"}) {
            Outcome run = Exec("info " + c.Path + json);
            EXPECT_EQ(run.Status, 1) << c.Path;
            EXPECT_TRUE(run.Out.empty()) << c.Path;
            EXPECT_TRUE(OneLine(run.Err)) << run.Err;
            EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        }
    }
}

TEST_F(Rmsplit, SampleThenInfoDescribesTheSample) {
    const std::string out = "'" + (Dir / "sample.rm").string() + "'";
    Outcome sample = Exec("sample " + out);
    ASSERT_EQ(sample.Status, 0) << sample.Err;
    EXPECT_TRUE(sample.Err.empty());
    // The sample is built again in the test process and compared byte for byte, so BuildSampleFile
    // has to give the same bytes on every call.
    const rmtest::Bytes expected = rmtest::BuildSampleFile().File;
    EXPECT_EQ(ReadAll(Dir / "sample.rm"), std::string(expected.begin(), expected.end()));

    Outcome text = Exec("info " + out);
    ASSERT_EQ(text.Status, 0) << text.Err;
    for (const char* piece :
         {"streams: 3", "video/x-pn-realvideo", "RealVideo RV40 320x240", "codec cook",
          "codec raac", "subtitle tracks: 1", "\"English\"", "index: 4 entries for stream 0"}) {
        EXPECT_NE(text.Out.find(piece), std::string::npos) << piece << "\n" << text.Out;
    }

    Outcome json = Exec("info " + out + " --json");
    ASSERT_EQ(json.Status, 0) << json.Err;
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(json.Out, doc)) << json.Out;
    EXPECT_EQ(doc["result"].Text, "S_OK");
    EXPECT_EQ(doc["size"].Number, static_cast<double>(expected.size()));
    EXPECT_EQ(doc["content"]["title"].Text, "Sample");
    const JsonValue& streams = doc["streams"];
    // A fatal check, because the lines below index three streams.
    ASSERT_EQ(streams.Items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(streams[i]["number"].Number, static_cast<double>(i));
    }
    EXPECT_EQ(streams[0]["mimeType"].Text, "video/x-pn-realvideo");
    EXPECT_EQ(streams[0]["realVideo"]["fourCC"].Text, "RV40");
    EXPECT_EQ(streams[0]["realVideo"]["width"].Number, 320);
    EXPECT_EQ(streams[1]["realAudio"]["codecId"].Text, "cook");
    EXPECT_EQ(streams[2]["realAudio"]["codecId"].Text, "raac");
    EXPECT_EQ(streams[2]["realAudio"]["sampleRate"].Number, 44100);
    ASSERT_EQ(doc["dataChunks"].Items.size(), 1u);
    // Compares two fields of the output with each other, so the sample's packet count can change
    // without an edit here.
    EXPECT_EQ(doc["dataChunks"][0]["packetCount"].Number, doc["properties"]["packetCount"].Number);
    EXPECT_EQ(doc["indexStream"].Number, 0);
    EXPECT_EQ(doc["indexEntries"].Items.size(), 4u);
    EXPECT_EQ(doc["subtitleTracks"][0]["name"].Text, "English");
}

TEST_F(Rmsplit, JsonStaysValidForAnyBytesInTheFile) {
    rmtest::RMWriter w;
    w.FileHeader({});
    // Six printable characters and five escapes make the length 11; the NUL is appended apart. In
    // the JSON, 0xE9 and 0xFF take two UTF-8 bytes each, which is why the expected text has 13
    // bytes before its NUL.
    const std::string title =
        std::string("q\"b\\s/\x01\x1F\x7F\xE9\xFF", 11) + std::string(1, '\0');
    w.Content({.Title = title, .Author = "\n\t"});
    // 65535 is the largest 16-bit value; it would come back as -1 if it were treated as signed.
    w.MediaProperties({.StreamNumber = 65535, .StreamName = "\x80", .MimeType = "x"});
    const std::string path = Write("odd.rm", w.Build());
    Outcome json = Exec("info " + path + " --json");
    ASSERT_EQ(json.Status, 0) << json.Err;
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(json.Out, doc)) << json.Out;
    // Bytes of 0x80 and above come back as the code points of the same value.
    EXPECT_EQ(doc["content"]["title"].Text,
              std::string("q\"b\\s/\x01\x1F\x7F\xC3\xA9\xC3\xBF", 13) + std::string(1, '\0'));
    EXPECT_EQ(doc["content"]["author"].Text, "\n\t");
    EXPECT_EQ(doc["streams"][0]["number"].Number, 65535);
    EXPECT_EQ(doc["streams"][0]["name"].Text, "\xC2\x80");
    Outcome text = Exec("info " + path);
    EXPECT_EQ(text.Status, 0);
    // The text form leaves the quote alone but writes the backslash itself as \x5C, so a backslash
    // in the output starts an escape and is not data from the title.
    EXPECT_NE(text.Out.find("title \"q\"b\\x5Cs/\\x01\\x1F\\x7F\\xE9\\xFF\\x00\""),
              std::string::npos)
        << text.Out;
}

TEST_F(Rmsplit, HeadersEndingEarlyStillGiveAModel) {
    // A stream header whose body ends before its fields do.
    rmtest::RMWriter w;
    w.FileHeader({});
    w.MediaProperties({.StreamNumber = 0, .MimeType = "video/x-pn-realvideo"});
    // The second stream header has only 20 body bytes. The complete stream before it must survive,
    // which gives one stream, S_FALSE as the result and still exit status 0.
    w.Chunk(kRMMediaPropertiesId, rmtest::Bytes(20, 0));
    const std::string path = Write("early.rm", w.Build());
    Outcome json = Exec("info " + path + " --json");
    ASSERT_EQ(json.Status, 0) << json.Err;
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(json.Out, doc));
    EXPECT_EQ(doc["result"].Text, "S_FALSE");
    EXPECT_EQ(doc["streams"].Items.size(), 1u);
    Outcome text = Exec("info " + path);
    EXPECT_NE(text.Out.find("headers end early: S_FALSE"), std::string::npos) << text.Out;
}

TEST_F(Rmsplit, SampleIntoAMissingFolderFails) {
    // The arguments are well formed and only the write fails, hence status 1 and not the 2 of a
    // usage error.
    Outcome run = Exec("sample '" + (Dir / "no" / "such" / "out.rm").string() + "'");
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    EXPECT_NE(run.Err.find("cannot write"), std::string::npos);
}

}  // namespace

// rmsplit on RealAudio files (.ra): info shows the header, dump and extract deliver the frames,
// a header the filter cannot use is reported as such.
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "realmedia/writer/RAWriter.h"

namespace {

using namespace rmsplit_test;
using Codec = rmtest::RealAudioCodec;

TEST_F(Rmsplit, InfoShowsTheRealAudioHeaderAndContent) {
    rmtest::RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Cook, 5, 2);
    // Four different letters, so a field shown under the wrong label fails the test.
    p.Content = {"T", "A", "C", "D"};
    const rmtest::RealAudioFile written = rmtest::BuildRealAudioFile(p);
    const std::string path = Write("cook.ra", written.File);

    const Outcome text = Exec("info " + path);
    ASSERT_EQ(text.Status, 0) << text.Err;
    // Each string is searched for on its own, so neither their order nor the text between them is
    // checked. The content string spans two lines, which must therefore be adjacent. The header
    // size comes from the builder, not from a fixed number.
    for (const std::string& line :
         {std::string("RealAudio file: version 5, codec cook, interleaver genr, ") +
              std::to_string(written.DataOffset) + " header bytes\n",
          std::string("  44100 Hz, 16 bits, 2 channels, frame size 372, 12 frames per block\n"),
          std::string("content: title \"T\", author \"A\"\n  rights \"C\", comment \"D\"\n"),
          std::string("  pin 0 \"Output 0\": 1 types\n")}) {
        EXPECT_NE(text.Out.find(line), std::string::npos) << line << "in\n" << text.Out;
    }

    const Outcome json = Exec("info " + path + " --json");
    ASSERT_EQ(json.Status, 0) << json.Err;
    JsonValue doc;
    // An assertion, because the lookups below mean nothing on a document that did not parse.
    ASSERT_TRUE(MiniJson::Parse(json.Out, doc)) << json.Out;
    const JsonValue& ra = doc["realAudioFile"];
    EXPECT_EQ(ra["version"].Number, 5);
    EXPECT_EQ(ra["codecId"].Text, "cook");
    EXPECT_EQ(ra["interleaver"].Text, "genr");
    EXPECT_EQ(ra["blockFrames"].Number, 12);
    EXPECT_EQ(ra["dataStart"].Number, static_cast<double>(written.DataOffset));
    EXPECT_EQ(ra["dataLength"].Number, static_cast<double>(p.Data.size()));
    EXPECT_EQ(ra["bytesPerMinute"].Number, 480621);
    EXPECT_EQ(doc["content"]["comment"].Text, "D");
    // The content appears twice in the JSON, at the top level and under the filter, and each place
    // is checked with a different field.
    EXPECT_EQ(doc["filter"]["content"]["title"]["text"].Text, "T");
    EXPECT_EQ(doc["filter"]["pins"].Items.size(), 1u);
}

TEST_F(Rmsplit, DumpFromATimeStartsAtTheFrameBefore) {
    // 14.4: a 20-byte frame every 20 ms.
    const std::string path = Write(
        "v3.ra", rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(Codec::Lpcj, 3, 100)).File);
    // The 100 frames cover 2 s. 1.01 s falls inside frame 50, which runs from 1.00 to 1.02 s, so
    // frames 50 to 99 are delivered: 50 samples.
    const std::vector<JsonValue> samples = SamplesOf(DumpJson(path, "--start 1.01"));
    ASSERT_EQ(samples.size(), 50u);
    // Times are in 100 ns units and count from the requested start: 10000000 - 10100000 = -100000,
    // so the first frame starts 10 ms early.
    EXPECT_EQ(samples.front()["start"].Number, -100000) << "the frame at 1.0 s";
    EXPECT_EQ(samples.front()["size"].Number, 20);
    EXPECT_EQ(samples.back()["stop"].Number, 20000000 - 10100000);
}

TEST_F(Rmsplit, ExtractWritesDnetAsAc3InOrder) {
    rmtest::RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Dnet, 4, 3);
    const std::string path = Write("dnet.ra", rmtest::BuildRealAudioFile(p).File);
    const Outcome run = Exec("extract " + path + " -o " + Quote(Dir / "out"));
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The expected stream is the file's data with the two bytes of each pair exchanged. The swap
    // must come after the file is built from the same buffer. Writing the bound as i + 1 keeps it
    // from wrapping on empty data.
    for (size_t i = 0; i + 1 < p.Data.size(); i += 2) {
        std::swap(p.Data[i], p.Data[i + 1]);
    }
    EXPECT_EQ(ReadBytes(Dir / "out" / "pin0.ac3"), p.Data);
}

TEST_F(Rmsplit, ARealAudioHeaderTheFilterCannotUseIsNamed) {
    rmtest::RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Dnet, 4, 1);
    // Only the codec id departs from the preset.
    p.CodecId = "mp3 ";
    const std::string path = Write("other.ra", rmtest::BuildRealAudioFile(p).File);
    for (const char* command : {"info ", "dump "}) {
        const Outcome run = Exec(command + path);
        EXPECT_EQ(run.Status, 1) << command;
        EXPECT_NE(run.Err.find("other.ra: a RealAudio file the filter cannot play (E_FAIL)"),
                  std::string::npos)
            << command << run.Err;
    }
}

}  // namespace

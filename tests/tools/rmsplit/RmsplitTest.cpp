// rmsplit as a user runs it: exit statuses, messages, and output that parses.
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/RMWriter.h"
#include "realmedia/writer/SampleFile.h"
#include "host/graph/SinkEvent.h"

#include <algorithm>

namespace {

using namespace rmsplit_test;

TEST_F(Rmsplit, HelpAndVersion) {
    Outcome help = Exec("--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("usage: rmsplit"), std::string::npos);
    // The synopses are looked up as substrings, so the help may order and surround them freely,
    // but brackets, spacing and option order inside a synopsis must match. Changing an option of
    // the tool means changing its synopsis here as well. The dump entry is one string, joined from
    // two adjacent literals.
    for (const char* synopsis :
         {"info FILE [--json]", "sample OUT.rm",
          "play FILE [--start SECONDS] [--rate R] [--realtime [--for SECONDS] | --pause SECONDS]",
          "extract FILE -o DIR",
          "dump FILE [--json] [--start SECONDS] [--stop SECONDS] [--rate R] [--type PIN=N]... "
          "[--data]"}) {
        EXPECT_NE(help.Out.find(synopsis), std::string::npos) << synopsis;
    }
    EXPECT_TRUE(help.Err.empty());
    Outcome version = Exec("--version");
    EXPECT_EQ(version.Status, 0);
    // The project version, the one the modules' version resource carries too.
    EXPECT_EQ(version.Out, "rmsplit " RMS_PROJECT_VERSION "\n");
}

// One command line that has to be refused. Name labels the case and must be unique within the
// suite, as GoogleTest requires of parameter names. Args is what follows the program name.
struct UsageCase {
    const char* Name;
    const char* Args;
};

// Takes Exec from the Rmsplit fixture and GetParam from WithParamInterface. TestWithParam would
// not do as the second base, because it brings in a second testing::Test.
class RmsplitUsage : public Rmsplit, public ::testing::WithParamInterface<UsageCase> {};

// A usage error is status 2, an empty standard output and one line on standard error. The test
// writes none of the files its arguments name, so arguments must be checked before the file is
// opened: opening a.rm first would end in status 1, the one for unreadable files.
TEST_P(RmsplitUsage, IsAUsageError) {
    Outcome run = Exec(GetParam().Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Out.empty());
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    // rfind with position 0 can match at the very start only, so comparing with 0 means "begins
    // with".
    EXPECT_EQ(run.Err.rfind("rmsplit: ", 0), 0u) << run.Err;
}

// Besides missing and malformed values, the cases fix how options combine: --for needs --realtime,
// --pause excludes both, and a length of zero is refused for --pause and --for. Negative values
// are tried in both spellings, "--start -1" and "--rate=-2". Options that belong to another
// command are refused instead of ignored, such as --stop for play or --start for extract. A new
// option needs its cases here for the commands that must not take it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RmsplitUsage,
    ::testing::Values(
        UsageCase{"NoCommand", ""}, UsageCase{"UnknownCommand", "frobnicate x"},
        UsageCase{"InfoWithoutFile", "info"}, UsageCase{"InfoJsonWithoutFile", "info --json"},
        UsageCase{"InfoUnknownOption", "info --yaml x.rm"},
        UsageCase{"InfoTwoFiles", "info a.rm b.rm"}, UsageCase{"SampleWithoutOut", "sample"},
        UsageCase{"SampleTwoOuts", "sample a.rm b.rm"}, UsageCase{"DumpWithoutFile", "dump --json"},
        UsageCase{"DumpTwoFiles", "dump a.rm b.rm"},
        UsageCase{"DumpStartNotANumber", "dump a.rm --start x"},
        UsageCase{"DumpStartNegative", "dump a.rm --start -1"},
        UsageCase{"DumpStartWithoutValue", "dump a.rm --start"},
        UsageCase{"DumpStopBeforeStart", "dump a.rm --start 2 --stop 1"},
        UsageCase{"DumpRateZero", "dump a.rm --rate 0"},
        UsageCase{"DumpRateNegative", "dump a.rm --rate=-2"},
        UsageCase{"DumpRateNotFinite", "dump a.rm --rate inf"},
        UsageCase{"DumpTypeWithoutIndex", "dump a.rm --type 1"},
        UsageCase{"DumpTypeNotNumbers", "dump a.rm --type a=b"},
        UsageCase{"DumpJsonWithValue", "dump a.rm --json=1"},
        UsageCase{"PlayTakesNoStop", "play a.rm --stop 3"},
        UsageCase{"PlayTakesNoJson", "play a.rm --json"},
        UsageCase{"PlayWithoutFile", "play --rate 2"},
        UsageCase{"PlayRealtimeWithValue", "play a.rm --realtime=1"},
        UsageCase{"PlayPauseWithoutValue", "play a.rm --pause"},
        UsageCase{"PlayPauseZero", "play a.rm --pause 0"},
        UsageCase{"PlayPauseNotANumber", "play a.rm --pause soon"},
        UsageCase{"PlayPauseNegative", "play a.rm --pause=-1"},
        UsageCase{"PlayPauseAndRealtime", "play a.rm --pause 1 --realtime"},
        UsageCase{"PlayForWithoutRealtime", "play a.rm --for 1"},
        UsageCase{"PlayForWithPause", "play a.rm --pause 1 --for 1"},
        UsageCase{"PlayForZero", "play a.rm --realtime --for 0"},
        UsageCase{"DumpTakesNoFor", "dump a.rm --for 1"},
        UsageCase{"DumpTakesNoRealtime", "dump a.rm --realtime"},
        UsageCase{"DumpTakesNoPause", "dump a.rm --pause 1"},
        UsageCase{"ExtractWithoutFolder", "extract a.rm"},
        UsageCase{"ExtractFolderWithoutValue", "extract a.rm -o"},
        UsageCase{"ExtractTakesNoStart", "extract a.rm -o d --start 1"}),
    CaseName());

TEST_F(Rmsplit, FilesThatCannotBeReadExitWithOneAndNameTheCode) {
    struct Case {
        std::string Path;
        std::string Message;
    };
    // Path is pasted into the command as it stands, so the two paths built by hand bring their own
    // quotes, while the results of Write go in as returned. Message holds the reason and the
    // code's name. An empty file and a file of plain text share E_FAIL and differ in their reason,
    // so the text has to be checked too.
    const std::vector<Case> cases = {
        {"'" + (Dir / "missing.rm").string() + "'",
         "file not found (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))"},
        {Write("text.rm", {'n', 'o', 't', ' ', 'r', 'e', 'a', 'l', 'm', 'e', 'd', 'i', 'a'}),
         "not a RealMedia file (E_FAIL)"},
        {Write("empty.rm", {}), "empty file (E_FAIL)"},
        {"'" + Dir.string() + "'", "not a regular file (E_INVALIDARG)"},
    };
    const std::string out = Quote(Dir / "out");
    for (const Case& c : cases) {
        // Six commands for each of four files, 24 runs in total. info fails here like the others,
        // because there is no container to show; the next test has a file where info succeeds and
        // the others fail.
        for (const std::string& command :
             {"info " + c.Path, "info " + c.Path + " --json", "dump " + c.Path,
              "dump " + c.Path + " --json", "play " + c.Path, "extract " + c.Path + " -o " + out}) {
            Outcome run = Exec(command);
            EXPECT_EQ(run.Status, 1) << command;
            EXPECT_TRUE(run.Out.empty()) << command;
            EXPECT_TRUE(OneLine(run.Err)) << run.Err;
            EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        }
    }
    // Checked after the loop, so one look covers the four extract runs. The folder must not be
    // created before the input has proved readable.
    EXPECT_FALSE(fs::exists(Dir / "out")) << "nothing is extracted from a file that fails";
}

TEST_F(Rmsplit, AFileCutInsideItsHeadersCannotBePlayed) {
    // The sample cut inside its first stream header: the container reads, the filter has no
    // stream to deliver.
    const rmtest::Bytes whole = rmtest::BuildSampleFile().File;
    const std::string path = Write("cut.rm", rmtest::Bytes(whole.begin(), whole.begin() + 200));
    for (const std::string& command :
         {"dump " + path, "play " + path, "extract " + path + " -o " + Quote(Dir / "out")}) {
        Outcome run = Exec(command);
        EXPECT_EQ(run.Status, 1) << command;
        EXPECT_TRUE(OneLine(run.Err)) << run.Err;
        // The message begins its check at the file name, so whatever stands before it on the line,
        // such as the folder, is left open.
        EXPECT_NE(run.Err.find("cut.rm: the file ends before any stream header (E_FAIL)"),
                  std::string::npos)
            << run.Err;
    }
    // info still shows the container and says what the filter made of it.
    Outcome info = Exec("info " + path + " --json");
    // For info a filter that cannot load the file is a finding and not a failure: the status stays
    // 0 and the filter's error goes into the document.
    ASSERT_EQ(info.Status, 0) << info.Err;
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(info.Out, doc)) << info.Out;
    EXPECT_EQ(doc["filter"]["result"].Text, "E_FAIL");
    EXPECT_NE(doc["filter"]["message"].Text.find("ends before any stream header"),
              std::string::npos);
    // With no loaded filter there is no pin list, and the member reads as null. A reader can tell
    // this from an empty array, which would mean a filter without pins.
    EXPECT_EQ(doc["filter"]["pins"].Type, JsonValue::Kind::Null);
}

TEST_F(Rmsplit, TypeChoicesOutsideWhatThePinsOfferAreUsageErrors) {
    const std::string path = Write("sample.rm", rmtest::BuildSampleFile().File);
    // The sample has pins 0 to 3 with 1, 1, 2 and 1 types. So 4=0 names a pin past the last, 0=1 a
    // second type on a pin with one, and 2=2 a third type on the AAC pin; 2=1 would be the highest
    // valid choice there. These limits are known only once the file is loaded, yet the status is
    // 2, because the arguments are wrong and not the file.
    for (const char* choice : {"--type 4=0", "--type 0=1", "--type 2=2"}) {
        Outcome run = Exec("dump " + path + " " + choice);
        EXPECT_EQ(run.Status, 2) << choice;
        EXPECT_TRUE(run.Out.empty()) << choice;
        EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    }
}

TEST_F(Rmsplit, SampleThenInfoDescribesTheSample) {
    const std::string out = "'" + (Dir / "sample.rm").string() + "'";
    Outcome sample = Exec("sample " + out);
    ASSERT_EQ(sample.Status, 0) << sample.Err;
    EXPECT_TRUE(sample.Err.empty());
    const rmtest::Bytes expected = rmtest::BuildSampleFile().File;
    // The file from the command is compared byte for byte with one built here, so the sample
    // writer has to give the same bytes on each call. A time stamp or random value in it would
    // break this test.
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
    // An assertion that stops the test, since the loop and the checks below index the three
    // streams. The same holds for the data chunks further down.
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
    // The packet count is stored in two places, the data chunk and the file properties, and both
    // must agree. Comparing them with each other keeps the test valid when the sample gets more
    // packets.
    EXPECT_EQ(doc["dataChunks"][0]["packetCount"].Number, doc["properties"]["packetCount"].Number);
    EXPECT_EQ(doc["indexStream"].Number, 0);
    EXPECT_EQ(doc["indexEntries"].Items.size(), 4u);
    EXPECT_EQ(doc["subtitleTracks"][0]["name"].Text, "English");
}

// Little-endian 32-bit value at `offset` of a hex string of bytes.
uint32_t HexU32At(const std::string& hex, size_t offset) {
    uint32_t value = 0;
    // Goes from the highest byte to the lowest and shifts the value up by 8 bits each time. For
    // "40010000" at offset 0 it reads 00, 00, 01, 40 and gives 0x140, which is 320. The offset
    // counts bytes, two digits each, so the string needs at least 2 * (offset + 4) digits; past
    // its end substr or stoul throws.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) |
                static_cast<uint32_t>(std::stoul(hex.substr(2 * (offset + i), 2), nullptr, 16));
    }
    return value;
}

TEST_F(Rmsplit, InfoShowsThePinsAndTypesOfTheFilter) {
    const std::string path = Write("sample.rm", rmtest::BuildSampleFile().File);
    Outcome json = Exec("info " + path + " --json");
    ASSERT_EQ(json.Status, 0) << json.Err;
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(json.Out, doc)) << json.Out;
    const JsonValue& filter = doc["filter"];
    EXPECT_EQ(filter["result"].Text, "S_OK");
    EXPECT_EQ(filter["duration"].Number, 40000000) << "4000 ms from the properties";
    const JsonValue& pins = filter["pins"];
    ASSERT_EQ(pins.Items.size(), 4u);
    const std::vector<std::string> names = {"Output 0 (Video)", "Output 1 (Audio)",
                                            "Output 2 (AAC Audio)", "Subtitle 0 (English)"};
    // Goes with names by index: the AAC pin is the one with two types, checked further below.
    const std::vector<size_t> typeCounts = {1, 1, 2, 1};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(pins[i]["name"].Text, names[i]);
        EXPECT_EQ(pins[i]["types"].Items.size(), typeCounts[i]) << names[i];
    }

    // The video type: VIDEOINFOHEADER and the type-specific data, sample size 16 packets.
    const JsonValue& video = pins[0]["types"][0];
    EXPECT_EQ(video["major"].Text, GuidText(MEDIATYPE_Video));
    // A GUID prints its first field as a number, so the bytes 52 56 34 30, "RV40", appear here as
    // 30345652. The biCompression check below sees the same four bytes in memory order.
    EXPECT_EQ(video["subtype"].Text, "{30345652-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(video["format"].Text, GuidText(FORMAT_VideoInfo));
    EXPECT_TRUE(video["fixedSizeSamples"].Boolean);
    EXPECT_FALSE(video["temporalCompression"].Boolean);
    EXPECT_EQ(video["sampleSize"].Number, doc["streams"][0]["maxPacketSize"].Number * 16);
    // 88 is the size of VIDEOINFOHEADER: 48 bytes before its bitmap header and 40 for that header.
    // The stream's own data follows directly, so the total grows with it.
    EXPECT_EQ(video["formatSize"].Number, 88 + doc["streams"][0]["typeSpecificDataSize"].Number);
    const std::string& vih = video["formatData"].Text;
    // The hex text must have two digits per byte. This stops the test on a short block, before the
    // reads at offsets 52, 56 and 64 run past its end. Those offsets are the bitmap header's start
    // at 48 plus 4, 8 and 16.
    ASSERT_EQ(vih.size(), 2 * static_cast<size_t>(video["formatSize"].Number));
    EXPECT_EQ(HexU32At(vih, 52), 320u) << "biWidth";
    EXPECT_EQ(HexU32At(vih, 56), 240u) << "biHeight";
    EXPECT_EQ(vih.substr(2 * 64, 8), "52563430") << "biCompression RV40";

    // The AAC pin offers raw AAC with the stream's AudioSpecificConfig first, then RAAC.
    const JsonValue& aac = pins[2]["types"][0];
    EXPECT_EQ(aac["subtype"].Text, "{000000FF-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(aac["formatSize"].Number, 20);
    // cbSize lies at offset 16 of WAVEFORMATEX and ends its 18 bytes. The digits 0200 are the
    // little-endian 2, and the two config bytes after them make the format size of 20 checked
    // above.
    EXPECT_EQ(aac["formatData"].Text.substr(2 * 16), "02001210") << "cbSize 2, then the config";
    EXPECT_EQ(pins[2]["types"][1]["subtype"].Text, "{43414152-0000-0010-8000-00AA00389B71}");
    EXPECT_TRUE(aac["temporalCompression"].Boolean);

    const JsonValue& text = pins[3]["types"][0];
    EXPECT_EQ(text["major"].Text, GuidText(MEDIATYPE_Text));
    // The text pin has no subtype and no format block, so the size is 0 and the hex text is empty
    // but still a string.
    EXPECT_EQ(text["subtype"].Text, GuidText(GUID_NULL));
    EXPECT_EQ(text["sampleSize"].Number, 1);
    EXPECT_EQ(text["formatSize"].Number, 0);
    EXPECT_EQ(text["formatData"].Text, "");

    Outcome plain = Exec("info " + path);
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // The pieces must match to the letter, "1 types" included. The video piece stops before the
    // sample size, which the JSON part above has already checked against the packet size.
    for (const char* piece :
         {"filter: duration 40000000 (4.000 s), 4 output pins",
          "pin 0 \"Output 0 (Video)\": 1 types",
          "type 0: MEDIATYPE_Video RV40 FORMAT_VideoInfo, fixed-size samples of",
          "pin 2 \"Output 2 (AAC Audio)\": 2 types", "type 1: MEDIATYPE_Audio RAAC",
          "type 0: MEDIATYPE_Audio tag 0x00FF FORMAT_WaveFormatEx",
          "type 0: MEDIATYPE_Text GUID_NULL GUID_NULL"}) {
        EXPECT_NE(plain.Out.find(piece), std::string::npos) << piece << "\n" << plain.Out;
    }
}

TEST_F(Rmsplit, JsonStaysValidForAnyBytesInTheFile) {
    rmtest::RMWriter w;
    w.FileHeader({});
    // The length 11 counts the bytes of the literal, and the 0 byte is appended as the twelfth.
    // Together they cover what JSON must escape (quote, backslash, control bytes) and bytes that
    // are not valid UTF-8 by themselves.
    const std::string title =
        std::string("q\"b\\s/\x01\x1F\x7F\xE9\xFF", 11) + std::string(1, '\0');
    w.Content({.Title = title, .Author = "\n\t"});
    // 65535 is the largest 16-bit number, so a signed 16-bit read would show up as -1. The name is
    // the single byte 0x80, the lowest one outside ASCII, and has to come back as the two bytes C2
    // 80.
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
    EXPECT_EQ(doc["filter"]["result"].Text, "E_FAIL") << "a stream of type x gets no pin";
    EXPECT_NE(doc["filter"]["message"].Text.find("no stream the filter can deliver (E_FAIL)"),
              std::string::npos);
    Outcome text = Exec("info " + path);
    EXPECT_EQ(text.Status, 0);
    // In the text form the backslash itself becomes \x5C, so an escape cannot be confused with the
    // same characters in the file. The quote inside the title stays as it is, unlike in the pin
    // names and filter content of the next tests. The 0 byte is shown too and does not end the
    // title.
    EXPECT_NE(text.Out.find("title \"q\"b\\x5Cs/\\x01\\x1F\\x7F\\xE9\\xFF\\x00\""),
              std::string::npos)
        << text.Out;
}

TEST_F(Rmsplit, PinNamesComeOutAsUtf8AndStayOnOneLine) {
    // A stream name with a line break, a quote and a byte of the ANSI code page (0xE9, e acute).
    rmtest::RMWriter w;
    w.FileHeader({});
    w.MediaProperties({.StreamNumber = 7,
                       .MaxPacketSize = 100,
                       .StreamName = "A\"\nB\xE9",
                       .MimeType = kRealAudioMimeType,
                       .TypeSpecificData = rmtest::RealAudioTypeSpecific({.CodecId = "cook"})});
    // One packet gives one sample, which keeps the dump short enough to count its lines below.
    w.Data({.Packets = {{.StreamNumber = 7, .Flags = rmtest::kKeyFrame, .Payload = {1, 2, 3}}}});
    const std::string path = Write("names.rm", w.Build());

    const std::vector<JsonValue> lines = DumpJson(path);
    ASSERT_FALSE(lines.empty());
    // The 7 is the stream number from the file, while the pin's index is 0, as the text form below
    // shows. The byte 0xE9 comes out as C3 A9, its UTF-8 form.
    EXPECT_EQ(lines.front()["name"].Text, "Output 7 (A\"\nB\xC3\xA9)");
    Outcome text = Exec("dump " + path);
    ASSERT_EQ(text.Status, 0) << text.Err;
    // An escape has exactly two hex digits: the B after \x0A belongs to the name and is not a
    // third digit. The UTF-8 bytes pass through unescaped.
    EXPECT_EQ(text.Out.rfind("pin 0 connect \"Output 7 (A\\x22\\x0AB\xC3\xA9)\": ", 0), 0u)
        << text.Out;
    // A line break let through from the name would make five lines out of four and split the
    // connect line for anyone reading the dump line by line.
    EXPECT_EQ(std::count(text.Out.begin(), text.Out.end(), '\n'), 4)
        << "connect, segment, sample, eos";
    Outcome info = Exec("info " + path);
    EXPECT_NE(info.Out.find("pin 0 \"Output 7 (A\\x22\\x0AB\xC3\xA9)\": 1 types"),
              std::string::npos)
        << info.Out;
}

TEST_F(Rmsplit, InfoShowsWhatTheFilterAnswersForPlayers) {
    // Through IAMMediaContent: each field up to its first 0 byte, 8-bit text widened with the
    // ANSI code page, UTF-8 read as UTF-8 (a character beyond U+FFFF is one character, not two
    // halves); missing and empty fields are not found.
    rmtest::RMWriter w;
    w.FileHeader({});
    // In the title 0xE9 is followed by a space, which is not valid UTF-8, so the code page
    // applies; the comment is valid UTF-8 and is read as such. The length 8 keeps the bytes behind
    // the 0 in Rights, which a plain literal would lose. Author is left out on purpose for the
    // not-found case.
    w.Content({.Title = "Caf\xE9 \"cut\"",
               .Rights = std::string("R\0hidden", 8),
               .Comment = "Zo\xC3\xAB \xF0\x9F\x8E\xB5"});
    // A cook stream gives the filter something it can deliver; a file with no such stream fails to
    // load, as the stream of type x above does. The data chunk can stay empty, since info is asked
    // for headers and not for samples.
    w.MediaProperties({.StreamNumber = 0,
                       .MaxPacketSize = 100,
                       .MimeType = kRealAudioMimeType,
                       .TypeSpecificData = rmtest::RealAudioTypeSpecific({.CodecId = "cook"})});
    w.Data({});
    const std::string path = Write("content.rm", w.Build());

    Outcome json = Exec("info " + path + " --json");
    ASSERT_EQ(json.Status, 0) << json.Err;
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(json.Out, doc)) << json.Out;
    const JsonValue& content = doc["filter"]["content"];
    // Pairs the filter's field names with the expected UTF-8 text, where nullptr stands for a
    // field that is not found. Such a field has the result VFW_E_NOT_FOUND and a null text, which
    // must read as an empty string in the last check of the loop.
    const std::pair<const char*, const char*> expected[] = {
        {"title", "Caf\xC3\xA9 \"cut\""},
        {"authorName", nullptr},
        {"copyright", "R"},
        {"description", "Zo\xC3\xAB \xF0\x9F\x8E\xB5"}};
    for (const auto& [field, text] : expected) {
        EXPECT_EQ(content[field]["result"].Text, text ? "S_OK" : "VFW_E_NOT_FOUND") << field;
        EXPECT_EQ(content[field]["text"].Type,
                  text ? JsonValue::Kind::String : JsonValue::Kind::Null)
            << field;
        EXPECT_EQ(content[field]["text"].Text, text ? text : "") << field;
    }

    Outcome plain = Exec("info " + path);
    ASSERT_EQ(plain.Status, 0) << plain.Err;
    // The four lines are searched as one string, so their order, their indentation and the lack of
    // anything between them are tested as well.
    EXPECT_NE(plain.Out.find("  content title: \"Caf\xC3\xA9 \\x22cut\\x22\"\n"
                             "  content authorName: VFW_E_NOT_FOUND\n"
                             "  content copyright: \"R\"\n"
                             "  content description: \"Zo\xC3\xAB \xF0\x9F\x8E\xB5\"\n"),
              std::string::npos)
        << plain.Out;
}

TEST_F(Rmsplit, HeadersEndingEarlyStillGiveAModel) {
    // A stream header whose body ends before its fields do.
    rmtest::RMWriter w;
    w.FileHeader({});
    w.MediaProperties({.StreamNumber = 0, .MimeType = "video/x-pn-realvideo"});
    // The second stream header has 20 zero bytes as its body. Reading stops there, but the
    // complete header before it is kept, hence one stream below. S_FALSE is a success code, so
    // info still exits with 0.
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

TEST_F(Rmsplit, SampleChoosesTheFormatByTheExtension) {
    const rmtest::Bytes ra = rmtest::BuildSampleRealAudioFile().File;
    const rmtest::Bytes rm = rmtest::BuildSampleFile().File;
    // Expected refers to ra and rm instead of copying them, so those two must stay alive as long
    // as the table.
    const struct {
        const char* Name;
        const rmtest::Bytes& Expected;
    } cases[] = {{"s.ra", ra}, {"S.RA", ra}, {"s.rm", rm}, {"s.rax", rm}, {"ra", rm}};
    // S.RA shows that case does not matter, s.rax that the whole extension has to match, and "ra"
    // that a name without a dot has no extension. The last two fall back to the RealMedia sample.
    // Each file is read back right after it is written, so s.ra and S.RA may even be the same file
    // on a file system that ignores case.
    for (const auto& c : cases) {
        Outcome run = Exec("sample '" + (Dir / c.Name).string() + "'");
        ASSERT_EQ(run.Status, 0) << c.Name << ": " << run.Err;
        EXPECT_TRUE(OneLine(run.Out)) << run.Out;
        EXPECT_EQ(ReadBytes(Dir / c.Name), c.Expected) << c.Name;
    }
    Outcome info = Exec("info '" + (Dir / "s.ra").string() + "'");
    ASSERT_EQ(info.Status, 0) << info.Err;
    for (const char* piece : {"version 4", "codec cook", "interleaver genr", "\"Sample\""}) {
        EXPECT_NE(info.Out.find(piece), std::string::npos) << piece << "\n" << info.Out;
    }
}

TEST_F(Rmsplit, SampleIntoAMissingFolderFails) {
    // Two folder levels are absent, and the command must not create them. It is status 1 and not
    // 2, because the arguments are well formed and the writing is what fails.
    Outcome run = Exec("sample '" + (Dir / "no" / "such" / "out.rm").string() + "'");
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    EXPECT_NE(run.Err.find("cannot write"), std::string::npos);
}

}  // namespace

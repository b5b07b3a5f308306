// rmsplit check: healthy files (writer-made with every field right, ffmpeg-made, rmsplit's
// sample) are called healthy; each kind of damage a broken download, an interrupted recording or
// bit rot does is named where it is; index entries that mislead are named each; and the exit
// status says which.
#include "tests/tools/rmsplit/RepairCases.h"
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "realmedia/writer/SampleFile.h"
#include "tests/support/CaseName.h"
#include "tests/support/LargeRMFile.h"

#include <set>

namespace {

using namespace rmsplit_test;
using rmtest::Bytes;

// What one file got from rmsplit check, gathered over a --json run and a plain run. Status stays
// -1 until a run has filled it in, a value that none of the tests expects.
struct Checked {
    int Status = -1;
    JsonValue Doc;
    std::string LastLine;  // of the text
};

class RmsplitCheck : public Rmsplit {
protected:
    // Runs the command twice on the same file and holds the two forms against each other: equal
    // exit statuses, and a last text line equal to the JSON verdict. Tests can therefore look at
    // either form. It uses EXPECT and not ASSERT because a fatal assertion cannot return from a
    // function with a result.
    Checked Check(const Bytes& file) {
        const std::string path = Write("checked.rm", file);
        Checked checked;
        const Outcome json = Exec("check " + path + " --json");
        EXPECT_TRUE(json.Err.empty()) << json.Err;
        EXPECT_TRUE(MiniJson::Parse(json.Out, checked.Doc)) << json.Out;
        checked.Status = json.Status;
        const Outcome text = Exec("check " + path);
        EXPECT_EQ(text.Status, json.Status);
        // The search starts before the closing newline, so that it finds the one that ends the
        // line before. For "a\nb\n" (size 4) it starts at 2 and finds 1, which leaves "b". With a
        // single line it finds nothing, and npos + 1 wraps to 0, the start of the text.
        const size_t last = text.Out.rfind('\n', text.Out.size() - 2);
        checked.LastLine = text.Out.substr(last + 1, text.Out.size() - last - 2);
        EXPECT_EQ(checked.LastLine, checked.Doc["verdict"].Text) << "the text ends with it";
        return checked;
    }
};

// Keeps only findings marked as faults, since the list may also hold findings that are not. The
// "where: what" form matters to NamesEachIndexEntryThatMisleads, which matches on its start.
std::vector<std::string> Faults(const JsonValue& doc) {
    std::vector<std::string> faults;
    for (const JsonValue& finding : doc["findings"].Items) {
        if (finding["fault"].Boolean) {
            faults.push_back(finding["where"].Text + ": " + finding["what"].Text);
        }
    }
    return faults;
}

// The place must match exactly, while the description need only contain `what`. An empty `what`
// therefore accepts any fault at that place.
bool HasFault(const JsonValue& doc, const std::string& where, const std::string& what) {
    for (const JsonValue& finding : doc["findings"].Items) {
        if (finding["fault"].Boolean && finding["where"].Text == where &&
            finding["what"].Text.find(what) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Each line brings its own line break in front, so the result can follow a label directly, and an
// empty list adds nothing to the message.
std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

struct HealthyCase {
    std::string Name;
    // A function, so that the file is made when its test runs and not when the suite is set up.
    std::function<Bytes()> File;
    bool Indexed;
};

class RmsplitCheckHealthy : public RmsplitCheck,
                            public ::testing::WithParamInterface<HealthyCase> {};

TEST_P(RmsplitCheckHealthy, CallsItHealthy) {
    const Bytes file = GetParam().File();
    // An empty file is how FfmpegAudioFile reports that ffmpeg made nothing, so it must stop the
    // test before the check runs.
    ASSERT_FALSE(file.empty()) << "the file could not be made (is ffmpeg installed?)";
    const Checked checked = Check(file);
    EXPECT_EQ(checked.Status, 0) << Listed(Faults(checked.Doc));
    EXPECT_TRUE(checked.Doc["healthy"].Boolean);
    EXPECT_EQ(checked.Doc["index"]["indexed"].Boolean, GetParam().Indexed);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "healthy" is also a prefix of the longer verdict, and it is the index flag compared above
    // that tells the two apart.
    EXPECT_EQ(
        checked.LastLine.rfind(GetParam().Indexed ? "healthy" : "healthy, but without an index", 0),
        0u)
        << checked.LastLine;
    EXPECT_EQ(checked.Doc["damagedRanges"].Number, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RmsplitCheckHealthy,
    ::testing::Values(HealthyCase{"WriterIndexed", [] { return HealthyWriterFile(1, true); }, true},
                      HealthyCase{"WriterThreeChunks", [] { return HealthyWriterFile(3, false); },
                                  false},
                      HealthyCase{"Sample", [] { return rmtest::BuildSampleFile().File; }, true},
                      HealthyCase{"Ffmpeg", [] { return rmrobust::FfmpegRv20Ac3File(); }, false},
                      HealthyCase{"FfmpegAudio", [] { return FfmpegAudioFile(); }, false}),
    CaseName());

class RmsplitCheckDamage : public RmsplitCheck, public ::testing::WithParamInterface<DamageCase> {};

// The streams of the healthy packets that the damage reaches, with the one before it (which the
// damage makes untrusted).
std::set<WORD> StreamsReached(const Bytes& healthy, const rmtest::FileMap& map, size_t from,
                              size_t to) {
    std::set<WORD> streams;
    for (size_t i = 0; i < map.Packets.size(); ++i) {
        const rmtest::PacketSpan& p = map.Packets[i];
        // Ranges are half open: damage over 150 to 160 reaches a packet at 100 to 200, but damage
        // from 200 on does not.
        const bool reached = p.End() > from && p.Pos < to;
        // True when the next packet is reached and this one ends at or before the damage. With
        // packets at 0 to 100 and 100 to 200 and damage from 150 to 160, the first packet counts
        // here and the second as reached.
        const bool before = i + 1 < map.Packets.size() && map.Packets[i + 1].End() > from &&
                            map.Packets[i + 1].Pos < to && p.End() <= from;
        if (reached || before) {
            // The stream number is in bytes 4 and 5 of the packet header, high byte first. It is
            // read from the healthy file because the damage may have overwritten it.
            streams.insert(static_cast<WORD>((healthy[p.Pos + 4] << 8) | healthy[p.Pos + 5]));
        }
    }
    return streams;
}

TEST_P(RmsplitCheckDamage, NamesTheFaultWhereItIs) {
    const DamageCase& c = GetParam();
    const Bytes& healthy = c.Healthy();
    ASSERT_FALSE(healthy.empty()) << "the file could not be made (is ffmpeg installed?)";
    const rmtest::FileMap map = rmtest::MapHealthyFile(healthy);
    const std::optional<rmtest::DamagedFile> damaged = rmtest::Damage(healthy, map, c.Kind, c.At);
    ASSERT_TRUE(damaged);
    const Checked checked = Check(damaged->File);
    const JsonValue& doc = checked.Doc;
    EXPECT_EQ(checked.Status, 3);
    EXPECT_FALSE(doc["healthy"].Boolean);
    EXPECT_EQ(checked.LastLine.rfind("wrong: ", 0), 0u) << checked.LastLine;
    // Adds the list of faults to every failure reported from here to the end of the test.
    SCOPED_TRACE("faults:" + Listed(Faults(doc)));

    if (const auto bytes = DamagedBytes(c.Kind, *damaged)) {
        // A range from at most one whole packet before the damage over all of it.
        const std::vector<rmtest::PacketSpan> before = rmtest::PacketsBefore(map, bytes->first);
        // With packets at 100 to 200 and 200 to 300 before the damage, a range may start at 200 at
        // the earliest, the end of the last but one. With fewer than two there, the limit is the
        // first packet of the file.
        const size_t earliest =
            before.size() > 1 ? before[before.size() - 2].End() : map.Packets.front().Pos;
        const JsonValue* range = nullptr;
        for (const JsonValue& r : doc["damaged"].Items) {
            // One range must cover the damage whole; two that share it do not count. The pointer
            // stays good because `checked` outlives it.
            if (r["position"].Number <= bytes->first &&
                r["position"].Number + r["length"].Number >= bytes->second) {
                range = &r;
            }
        }
        ASSERT_NE(range, nullptr) << "no damaged range over " << bytes->first << " to "
                                  << bytes->second;
        EXPECT_GE((*range)["position"].Number, earliest);
        // The fault must also give the range's position in its text. The cast drops the fraction
        // that to_string would print for a double, as in 4096.000000.
        EXPECT_TRUE(HasFault(
            doc, "data chunk " + std::to_string(static_cast<int>((*range)["dataChunk"].Number)),
            std::to_string(static_cast<long long>((*range)["position"].Number))));
        // Streams that lost packets there, as far as their times tell: none that did not.
        const size_t reachedTo = c.Kind == DamageKind::CutOut ? damaged->To : bytes->second;
        const std::set<WORD> reached = StreamsReached(healthy, map, bytes->first, reachedTo);
        // The comparison goes one way: a reached stream may be missing from the list, but a listed
        // one must have been reached, and at least one must be listed.
        for (const JsonValue& stream : (*range)["lostStreams"].Items) {
            EXPECT_TRUE(reached.contains(static_cast<WORD>(stream.Number)))
                << "stream " << stream.Number << " lost no packet there";
        }
        EXPECT_FALSE((*range)["lostStreams"].Items.empty());
        return;
    }
    EXPECT_EQ(doc["damagedRanges"].Number, 0) << "only fields changed";
    const JsonValue& chunk = doc["dataChunks"][0];
    switch (c.Kind) {
        case DamageKind::CountZero:
        case DamageKind::CountTooSmall:
        case DamageKind::CountTooLarge:
            EXPECT_NE(chunk["countField"].Number, chunk["packets"].Number);
            EXPECT_TRUE(HasFault(doc, "data chunk 0", "packet count field"));
            // Exactly one fault: a wrong field must not make the check doubt the packets or the
            // other headers.
            EXPECT_EQ(Faults(doc).size(), 1u);
            break;
        case DamageKind::SizeTooSmall:
        case DamageKind::SizeTooLarge:
            EXPECT_TRUE(HasFault(doc, "data chunk 0", "size field"));
            EXPECT_EQ(Faults(doc).size(), 1u);
            break;
        case DamageKind::InIndex:
            // Any fault at the index chunk will do, as its wording depends on which bytes were
            // hit.
            EXPECT_TRUE(HasFault(doc, "index chunk at " + std::to_string(*map.IndexFrom), ""));
            break;
        case DamageKind::Unfinalized:
            EXPECT_EQ(doc["properties"]["packetCount"]["verdict"].Text, "wrong");
            EXPECT_EQ(doc["properties"]["durationMs"]["verdict"].Text, "wrong");
            EXPECT_TRUE(HasFault(doc, "data chunk 0", "packet count field 0"));
            // 18 bytes is a data chunk header with no packets after it. The comma keeps a longer
            // number such as 180 from matching.
            EXPECT_TRUE(HasFault(doc, "data chunk 0", "size field 18,"));
            break;
        default:
            // A new damage kind that leaves the packets alone fails here until its expectations
            // are added, instead of passing unchecked.
            ADD_FAILURE() << "a kind this test does not know";
    }
}

// DamageCases() builds both writer files while the suite is set up; the ffmpeg file is only asked
// for when a test calls Healthy.
INSTANTIATE_TEST_SUITE_P(Kinds, RmsplitCheckDamage, ::testing::ValuesIn(DamageCases()), CaseName());

// One entry of each kind that misleads a reader, in an index that is otherwise right: each named
// with its place, and nothing else wrong.
TEST_F(RmsplitCheck, NamesEachIndexEntryThatMisleads) {
    const Bytes file = HealthyWriterFile(1, true, [](std::vector<rmtest::IndexEntryParams>& e) {
        // The 500 frames have a key frame every 25, so 20 in all. A failure here leaves only the
        // lambda, and the test goes on with the entries unchanged.
        ASSERT_GE(e.size(), 6u);
        e[1].FileOffset += 3;  // inside the key frame's packet
        // Entry 3 is frame 75, at 3000 ms, and now claims 3040. Its position and packet number
        // stay right, so only the time can be blamed.
        e[3].TimestampMs += 40;
        e[5].PacketNumber += 1;
    });
    const Checked checked = Check(file);
    EXPECT_EQ(checked.Status, 3);
    const JsonValue& index = checked.Doc["index"]["streams"][0];
    EXPECT_EQ(index["stream"].Number, kWriterVideo);
    EXPECT_EQ(index["noPacket"].Number, 1);
    EXPECT_EQ(index["otherTime"].Number, 1);
    EXPECT_EQ(index["otherNumber"].Number, 1);
    // The entry that points inside a packet counts as noPacket alone, not also as one that misses
    // a key frame.
    EXPECT_EQ(index["notKeyFrame"].Number, 0);
    std::vector<std::pair<std::string, double>> examples;
    for (const JsonValue& e : index["examples"].Items) {
        examples.emplace_back(e["fault"].Text, e["entry"].Number);
    }
    // Entries are numbered from 0 and the examples come in index order, so both the order and the
    // numbers are compared.
    EXPECT_EQ(examples, (std::vector<std::pair<std::string, double>>{
                            {"noPacket", 1}, {"otherTime", 3}, {"otherNumber", 5}}));
    for (const std::string& fault : Faults(checked.Doc)) {
        EXPECT_EQ(fault.rfind("the index of stream 0: ", 0), 0u) << fault;
    }
}

// A key frame's entry moved to the packet after it, which is no key frame.
TEST_F(RmsplitCheck, NamesAnEntryAtAPacketThatIsNoKeyFrame) {
    // Built once unedited to learn where the packets lie. The positions hold for the second build
    // too, because the index follows the data and its entries keep their size.
    const Bytes healthy = HealthyWriterFile(1, true);
    const rmtest::FileMap map = rmtest::MapHealthyFile(healthy);
    const Bytes file = HealthyWriterFile(1, true, [&](std::vector<rmtest::IndexEntryParams>& e) {
        // Key frame 50 is one packet; the one after it is the audio packet 20 ms later.
        for (size_t i = 0; i + 1 < map.Packets.size(); ++i) {
            if (map.Packets[i].Pos == e[2].FileOffset) {
                e[2].FileOffset = static_cast<DWORD>(map.Packets[i + 1].Pos);
            }
        }
    });
    const Checked checked = Check(file);
    EXPECT_EQ(checked.Status, 3);
    EXPECT_EQ(checked.Doc["index"]["streams"][0]["notKeyFrame"].Number, 1);
    EXPECT_TRUE(HasFault(checked.Doc, "the index of stream 0",
                         "1 entry point at a packet that is not a key frame"));
}

// Status 1 means that the file could not be used, 2 that the command line was wrong.
TEST_F(RmsplitCheck, AFileItCannotOpenIsAFailureAndArgumentsAreUsageErrors) {
    EXPECT_EQ(Exec("check " + Quote(Dir / "missing.rm")).Status, 1);
    const Outcome notRm = Exec("check " + Write("text.rm", Bytes(100, 'x')));
    EXPECT_EQ(notRm.Status, 1);
    EXPECT_NE(notRm.Err.find("not a RealMedia file"), std::string::npos) << notRm.Err;
    EXPECT_EQ(Exec("check").Status, 2);
    // These files need not exist: status 2 and not 1 shows that the arguments are judged before a
    // file is opened.
    EXPECT_EQ(Exec("check a.rm b.rm").Status, 2);
    EXPECT_EQ(Exec("check a.rm --force").Status, 2);
    const Outcome help = Exec("--help");
    EXPECT_NE(help.Out.find("check FILE [--json]"), std::string::npos);
    EXPECT_NE(help.Out.find("3 when check finds a file that plays but has something"),
              std::string::npos)
        << help.Out;
}

TEST_F(RmsplitCheck, ShowsProgressOnATerminalOnly) {
    if (Shell("command -v script").Status != 0) {
        GTEST_SKIP() << "script (util-linux) is not installed";
    }
    const std::string path = Write("indexed.rm", HealthyWriterFile(1, true));
    // `script` runs the command on a terminal of its own, so the progress on stderr arrives in
    // run.Out. Its -e passes on rmsplit's exit status, which the next line needs.
    const Outcome run = Shell("script -qec \"'" + kRmsplit + "' check " + path + "\" /dev/null");
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_NE(run.Out.find("% checking "), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("% checking the index of "), std::string::npos) << run.Out;
    EXPECT_TRUE(Exec("check " + path).Err.empty());
}

}  // namespace

namespace {

// A file beyond 4 GiB (written with holes): the index entries that stored the low 32 bits of
// positions past the mark are held against the packets there.
TEST_F(RmsplitCheck, HoldsAnIndexBeyond4GiBToItsPackets) {
    const rmtest::LargeRMFile large =
        rmtest::BuildLargeRMFile({.Layout = rmtest::LargeLayout::SkippedChunks, .Index = true});
    const fs::path path = Dir / "large.rm";
    ASSERT_TRUE(rmtest::WriteSparseFile(large.File, path.string()));
    // Runs the command directly, as Check would need the whole file in memory as Bytes.
    const Outcome run = Exec("check " + Quote(path) + " --json");
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(run.Out, doc)) << run.Out << run.Err;
    const JsonValue& index = doc["index"]["streams"][0];
    // The expected count comes from the builder's own list of packets, not from the index under
    // test.
    const auto keys =
        std::count_if(large.Packets.begin(), large.Packets.end(),
                      [](const rmtest::LargeRMPacket& p) { return p.Key && p.Stream == 0; });
    EXPECT_EQ(index["entries"].Number, keys);
    EXPECT_EQ(index["keyFramesIndexed"].Number, keys);
    // A packet at 4 GiB + 1000 is stored as 1000. Taken as it stands, that entry would be held
    // against the wrong place and show up in one of these counts.
    for (const char* fault : {"noPacket", "notKeyFrame", "otherTime", "otherNumber"}) {
        EXPECT_EQ(index[fault].Number, 0) << fault;
    }
    EXPECT_EQ(doc["damagedRanges"].Number, 0);
    EXPECT_NE(run.Out.find("it passes 4 GiB"), std::string::npos);
}

}  // namespace

// rmsplit repair: on every damage kind, the copy is healthy by rmsplit check, the filter gives it
// the samples it gives the damaged original, ffmpeg reads from it the packets of the original's
// whole packets, and a seek through its index lands where the whole index of the original puts
// it. A healthy file without an index gets one and nothing else in its packets changes; a healthy
// one with an index is left alone. OUT is never the input, never an existing file without
// --force, never left half written: a failed write and an interrupt leave neither OUT nor the
// temporary file, and a copy past 4 GiB is refused before anything is written.
#include "tests/tools/rmsplit/RepairCases.h"
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMPacketCursor.h"
#include "realmedia/splitter/DemuxStart.h"
#include "tests/support/CaseName.h"
#include "tests/support/LargeRMFile.h"
#include "tests/support/MemoryAsyncReader.h"
#include "tests/support/WholeIndexRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <set>

namespace {

using namespace rmsplit_test;
using rmtest::Bytes;

// A sample as a sink received it, from dump --json.
struct Sample {
    double Start = 0;
    double Stop = 0;
    bool Sync = false;
    bool Discontinuity = false;
    bool Preroll = false;
    std::string Md5;
    bool operator==(const Sample&) const = default;
    friend void PrintTo(const Sample& s, std::ostream* os) {
        *os << s.Start << (s.Sync ? " sync" : "") << (s.Discontinuity ? " discontinuity" : "")
            << " " << s.Md5;
    }
};

class RmsplitRepair : public Rmsplit {
protected:
    // The files in the scratch folder besides the fixture's own.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdout" && name != "stderr") {
                names.insert(name);
            }
        }
        return names;
    }

    // Every pin's samples of `path` played through the filter.
    std::vector<std::vector<Sample>> Samples(const std::string& path) {
        const std::vector<JsonValue> lines = DumpJson(path);
        std::vector<std::vector<Sample>> pins;
        for (int pin = 0;; ++pin) {
            const std::vector<JsonValue> events = EventsOfPin(lines, pin);
            if (events.empty()) {
                return pins;
            }
            pins.emplace_back();
            for (const JsonValue& s : SamplesOf(events)) {
                pins.back().push_back({s["start"].Number, s["stop"].Number, s["sync"].Boolean,
                                       s["discontinuity"].Boolean, s["preroll"].Boolean,
                                       s["md5"].Text});
            }
        }
    }

    // What ffmpeg reads of every stream: one line per packet (stream, times, size, MD5).
    std::string FfmpegPackets(const std::string& path) {
        const Outcome run =
            Shell("ffmpeg -nostdin -v error -i " + path + " -map 0 -c copy -f framemd5 -");
        EXPECT_EQ(run.Status, 0) << run.Err;
        std::istringstream in(run.Out);
        std::string packets;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != '#') {
                packets += line + "\n";
            }
        }
        return packets;
    }

    JsonValue CheckJson(const std::string& path, int& status) {
        const Outcome run = Exec("check " + path + " --json");
        status = run.Status;
        JsonValue doc;
        EXPECT_TRUE(MiniJson::Parse(run.Out, doc)) << run.Out << run.Err;
        return doc;
    }
};

// A copy has no gap left to mark: the discontinuities the original's samples carry after lost
// data are gone; everything else stays.
std::vector<std::vector<Sample>> WithoutGapMarks(std::vector<std::vector<Sample>> pins) {
    for (std::vector<Sample>& pin : pins) {
        for (size_t i = 1; i < pin.size(); ++i) {
            pin[i].Discontinuity = false;
        }
    }
    return pins;
}

struct Opened {
    ComRef<MemoryAsyncReader> Reader;
    std::unique_ptr<CRMFile> File;
};

Opened Open(const Bytes& bytes) {
    Opened opened{MemoryAsyncReader::Create(bytes), nullptr};
    HRESULT hr = E_FAIL;
    opened.File = std::make_unique<CRMFile>(opened.Reader.Get(), hr);
    EXPECT_TRUE(SUCCEEDED(hr));
    return opened;
}

// The first packet a run from `start` reads, with its payload; none when it reads none.
std::optional<RMMediaPacket> FirstPacketFrom(CRMFile& file, const DemuxStart& start) {
    if (!start.Chunk) {
        return std::nullopt;
    }
    const RMPacketLayout layout = PacketLayoutOf(file);
    RMPacketCursor cursor(file, layout);
    cursor.Seek({*start.Chunk, start.ResumePos});
    RMMediaPacket packet;
    if (cursor.Next(packet, RMPacketRead::WithPayload) != RMPacketCursor::Step::Packet) {
        return std::nullopt;
    }
    return packet;
}

std::string Describe(const std::optional<RMMediaPacket>& packet) {
    if (!packet) {
        return "none";
    }
    return "stream " + std::to_string(packet->StreamNumber) + " at " +
           std::to_string(packet->TimestampMs) + " ms, flags " + std::to_string(packet->Flags) +
           ", " + std::to_string(packet->Payload.size()) + " bytes";
}

bool SamePacket(const std::optional<RMMediaPacket>& a, const std::optional<RMMediaPacket>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->StreamNumber == b->StreamNumber && a->TimestampMs == b->TimestampMs &&
           a->Flags == b->Flags &&
           Bytes(a->Payload.begin(), a->Payload.end()) ==
               Bytes(b->Payload.begin(), b->Payload.end());
}

class RmsplitRepairDamage : public RmsplitRepair,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(RmsplitRepairDamage, WritesACopyEveryReaderAgreesOn) {
    const DamageCase& c = GetParam();
    const Bytes& healthy = c.Healthy();
    ASSERT_FALSE(healthy.empty()) << "the file could not be made (is ffmpeg installed?)";
    const rmtest::FileMap map = rmtest::MapHealthyFile(healthy);
    const std::optional<rmtest::DamagedFile> damaged = rmtest::Damage(healthy, map, c.Kind, c.At);
    ASSERT_TRUE(damaged);
    const std::string in = Write("in.rm", damaged->File);
    const std::string out = Quote(Dir / "out.rm");
    const Outcome run = Exec("repair " + in + " -o " + out);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(run.Err.empty()) << run.Err;
    EXPECT_EQ(Files(), (std::set<std::string>{"in.rm", "out.rm"}));

    int status = -1;
    const JsonValue checked = CheckJson(out, status);
    EXPECT_EQ(status, 0) << checked["verdict"].Text;
    EXPECT_TRUE(checked["index"]["indexed"].Boolean);

    const auto original = Samples(in);
    const auto copy = Samples(out);
    ASSERT_EQ(copy.size(), 2u);
    ASSERT_FALSE(copy[0].empty());
    ASSERT_FALSE(copy[1].empty());
    EXPECT_EQ(copy, WithoutGapMarks(original)) << "the filter's samples";
    EXPECT_EQ(copy, WithoutGapMarks(copy)) << "no gap in the copy";

    // ffmpeg reads the copy as a file of the original's whole packets: those before the damage
    // (the last of them perhaps not trusted) and those after it.
    const std::string ffmpeg = FfmpegPackets(out);
    if (!damaged->TouchesPackets()) {
        EXPECT_EQ(ffmpeg, FfmpegPackets(Write("healthy.rm", healthy)));
    } else {
        std::vector<rmtest::PacketSpan> before = rmtest::PacketsBefore(map, damaged->From);
        const std::vector<rmtest::PacketSpan> after = rmtest::PacketsAfter(map, damaged->To);
        std::vector<std::string> candidates;
        for (int lessOne = 0; lessOne < 2 && !before.empty(); ++lessOne) {
            std::vector<rmtest::PacketSpan> kept = before;
            kept.insert(kept.end(), after.begin(), after.end());
            candidates.push_back(
                FfmpegPackets(Write("whole.rm", rmtest::WithPackets(healthy, map, kept))));
            before.pop_back();
        }
        if (candidates.empty()) {
            candidates.push_back(
                FfmpegPackets(Write("whole.rm", rmtest::WithPackets(healthy, map, after))));
        }
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), ffmpeg), candidates.end())
            << "ffmpeg's packets of the copy:\n"
            << ffmpeg.substr(0, 2000);
    }

    // A seek through the copy's index lands on the packet where the whole index of the original
    // puts it.
    Opened damagedFile = Open(damaged->File);
    Opened copyFile = Open(ReadBytes(Dir / "out.rm"));
    const rmtest::WholeScan whole = rmtest::ScanWholeFile(*damagedFile.File);
    ASSERT_FALSE(copyFile.File->IndexEntries.empty());
    for (const int percent : {10, 35, 60, 95}) {
        const REFERENCE_TIME target = whole.Duration * percent / 100;
        const auto want = FirstPacketFrom(*damagedFile.File, whole.StartAt(target));
        const auto got = FirstPacketFrom(
            *copyFile.File,
            FindDemuxStart(copyFile.File->DataChunks, copyFile.File->IndexEntries, target));
        EXPECT_TRUE(SamePacket(got, want)) << percent << " %: " << Describe(got)
                                           << " where the whole index puts " << Describe(want);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RmsplitRepairDamage, ::testing::ValuesIn(DamageCases()),
                         CaseName());

// The packets of a file's data, byte for byte, in file order.
Bytes DataBytes(const Bytes& file) {
    const rmtest::FileMap map = rmtest::MapHealthyFile(file);
    Bytes data;
    for (const rmtest::PacketSpan& p : map.Packets) {
        data.insert(data.end(), file.begin() + static_cast<ptrdiff_t>(p.Pos),
                    file.begin() + static_cast<ptrdiff_t>(p.End()));
    }
    return data;
}

struct UnindexedCase {
    std::string Name;
    std::function<Bytes()> File;
    bool Video = true;
};

class RmsplitRepairUnindexed : public RmsplitRepair,
                               public ::testing::WithParamInterface<UnindexedCase> {};

TEST_P(RmsplitRepairUnindexed, GetsAnIndexAndNothingElseInItsPacketsChanges) {
    const Bytes file = GetParam().File();
    ASSERT_FALSE(file.empty()) << "the file could not be made (is ffmpeg installed?)";
    const std::string in = Write("in.rm", file);
    const Outcome run = Exec("repair " + in + " -o " + Quote(Dir / "out.rm"));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const Bytes copy = ReadBytes(Dir / "out.rm");
    EXPECT_EQ(DataBytes(copy), DataBytes(file));
    int status = -1;
    const JsonValue checked = CheckJson(Quote(Dir / "out.rm"), status);
    EXPECT_EQ(status, 0) << checked["verdict"].Text;
    EXPECT_EQ(checked["verdict"].Text, "healthy");

    Opened original = Open(file);
    Opened repaired = Open(copy);
    const CRMFile& a = *original.File;
    const CRMFile& b = *repaired.File;
    EXPECT_EQ(a.FileVersion, b.FileVersion);
    EXPECT_EQ(a.HeaderCount, b.HeaderCount);
    EXPECT_EQ(a.Content.Title, b.Content.Title);
    EXPECT_EQ(a.Content.Author, b.Content.Author);
    EXPECT_EQ(a.Content.Rights, b.Content.Rights);
    EXPECT_EQ(a.Content.Comment, b.Content.Comment);
    EXPECT_EQ(a.Props.PrerollMs, b.Props.PrerollMs);
    EXPECT_EQ(a.Props.StreamCount, b.Props.StreamCount);
    EXPECT_EQ(a.Props.Flags, b.Props.Flags);
    ASSERT_EQ(a.Streams.size(), b.Streams.size());
    for (size_t i = 0; i < a.Streams.size(); ++i) {
        EXPECT_EQ(a.Streams[i]->StreamNumber, b.Streams[i]->StreamNumber);
        EXPECT_EQ(a.Streams[i]->StreamName, b.Streams[i]->StreamName);
        EXPECT_EQ(a.Streams[i]->MimeType, b.Streams[i]->MimeType);
        EXPECT_EQ(a.Streams[i]->TypeSpecificData, b.Streams[i]->TypeSpecificData);
        EXPECT_EQ(a.Streams[i]->StartTimeMs, b.Streams[i]->StartTimeMs);
        EXPECT_EQ(a.Streams[i]->PrerollMs, b.Streams[i]->PrerollMs);
    }
    ASSERT_FALSE(b.IndexEntries.empty());
    if (!GetParam().Video) {
        return;  // the audio's entries: IndexesAnAudioStreamEveryTwoSeconds
    }
    // The index: every key frame of the video stream (the filter's own scan of the file finds
    // the same ones), at the copy's positions.
    const rmtest::WholeScan whole = rmtest::ScanWholeFile(*repaired.File);
    ASSERT_FALSE(whole.Entries.empty());
    ASSERT_EQ(b.IndexEntries.size(), whole.Entries.size());
    for (size_t i = 0; i < whole.Entries.size(); ++i) {
        EXPECT_EQ(b.IndexEntries[i].TimestampMs, whole.Entries[i].TimestampMs) << i;
        EXPECT_EQ(b.IndexEntries[i].FileOffset, whole.Entries[i].FileOffset) << i;
        EXPECT_EQ(b.IndexEntries[i].PacketNumber, whole.Entries[i].PacketNumber) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RmsplitRepairUnindexed,
    ::testing::Values(UnindexedCase{"Ffmpeg", [] { return rmrobust::FfmpegRv20Ac3File(); }},
                      UnindexedCase{"FfmpegAudio", [] { return FfmpegAudioFile(); }, false},
                      UnindexedCase{"WriterThreeChunks",
                                    [] { return HealthyWriterFile(3, false); }}),
    CaseName());

// An audio stream's index has an entry at least every few seconds: a seek lands on a key packet
// at most a little over 2 s before the target.
TEST_F(RmsplitRepair, IndexesAnAudioStreamEveryTwoSeconds) {
    const Bytes& file = FfmpegAudioFile();
    ASSERT_FALSE(file.empty()) << "the file could not be made (is ffmpeg installed?)";
    ASSERT_EQ(Exec("repair " + Write("in.rm", file) + " -o " + Quote(Dir / "out.rm")).Status, 0);
    Opened copy = Open(ReadBytes(Dir / "out.rm"));
    const std::vector<RMIndexEntry>& entries = copy.File->IndexEntries;
    ASSERT_GE(entries.size(), 9u);
    EXPECT_EQ(entries.front().TimestampMs, 0u);
    for (size_t i = 1; i < entries.size(); ++i) {
        const DWORD step = entries[i].TimestampMs - entries[i - 1].TimestampMs;
        EXPECT_GE(step, 2000u);
        EXPECT_LT(step, 2100u) << "AC-3 packets lie 32 ms apart";
    }
}

// ffmpeg seeks in a repaired ffmpeg file land on the key frame at or before the target.
TEST_F(RmsplitRepair, FfmpegSeeksInTheCopyLandOnTheKeyFrameAtOrBefore) {
    const Bytes& file = rmrobust::FfmpegRv20Ac3File();
    ASSERT_FALSE(file.empty()) << "the file could not be made (is ffmpeg installed?)";
    ASSERT_EQ(Exec("repair " + Write("in.rm", file) + " -o " + Quote(Dir / "out.rm")).Status, 0);
    Opened copy = Open(ReadBytes(Dir / "out.rm"));
    const std::vector<RMIndexEntry>& keys = copy.File->IndexEntries;
    for (const double target : {1.5, 3.3, 6.02, 9.5}) {
        const Outcome run =
            Shell("ffmpeg -nostdin -v error -ss " + std::to_string(target) + " -i " +
                  Quote(Dir / "out.rm") + " -map 0:v:0 -c copy -f framemd5 -");
        ASSERT_EQ(run.Status, 0) << run.Err;
        std::istringstream lines(run.Out);
        long long pts = 0;
        for (std::string line; std::getline(lines, line);) {
            int index = 0;
            long long dts = 0;
            if (!line.empty() && line[0] != '#' &&
                std::sscanf(line.c_str(), "%d, %lld, %lld", &index, &dts, &pts) == 3) {
                break;
            }
        }
        // Its times count from the target.
        const long long landed = std::llround(target * 1000) + pts;
        DWORD key = 0;
        for (const RMIndexEntry& entry : keys) {
            if (entry.TimestampMs <= target * 1000) {
                key = entry.TimestampMs;
            }
        }
        EXPECT_EQ(landed, key) << "target " << target << " s";
    }
}

TEST_F(RmsplitRepair, LeavesAHealthyIndexedFileAloneUnlessForced) {
    const std::string in = Write("in.rm", HealthyWriterFile(1, true));
    const Outcome run = Exec("repair " + in + " -o " + Quote(Dir / "out.rm"));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("healthy, with an index: nothing to repair, nothing written"),
              std::string::npos)
        << run.Out;
    EXPECT_EQ(Files(), (std::set<std::string>{"in.rm"}));

    const Outcome forced = Exec("repair " + in + " -o " + Quote(Dir / "out.rm") + " --force");
    ASSERT_EQ(forced.Status, 0) << forced.Err;
    EXPECT_EQ(DataBytes(ReadBytes(Dir / "out.rm")), DataBytes(ReadBytes(Dir / "in.rm")));
}

TEST_F(RmsplitRepair, NeverWritesOverItsInputNorAnExistingFileUnlessForced) {
    const Bytes file = HealthyWriterFile(3, false);
    const std::string in = Write("in.rm", file);
    const Bytes existing(1000, 'x');
    const std::string out = Write("out.rm", existing);

    const Outcome refused = Exec("repair " + in + " -o " + out);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("already exists (give --force"), std::string::npos) << refused.Err;
    EXPECT_EQ(ReadBytes(Dir / "out.rm"), existing);

    ASSERT_EQ(Exec("repair " + in + " -o " + out + " --force").Status, 0);
    EXPECT_EQ(DataBytes(ReadBytes(Dir / "out.rm")), DataBytes(file));

    ASSERT_EQ(::link((Dir / "in.rm").c_str(), (Dir / "alias.rm").c_str()), 0);
    for (const std::string& self : {in, Quote(Dir / "alias.rm"), Quote(Dir / "." / "in.rm")}) {
        const Outcome same = Exec("repair " + in + " -o " + self + " --force");
        EXPECT_EQ(same.Status, 1) << self;
        EXPECT_NE(same.Err.find("that is the input itself"), std::string::npos) << same.Err;
    }
    EXPECT_EQ(ReadBytes(Dir / "in.rm"), file);
    EXPECT_EQ(Files(), (std::set<std::string>{"in.rm", "out.rm", "alias.rm"}));
}

// A disk that fills (a file-size limit makes the writes fail the same way) and a folder that is
// not there: the failure is named, and neither OUT nor the temporary file is left.
TEST_F(RmsplitRepair, AFailedWriteLeavesNothing) {
    const Bytes& file = rmrobust::FfmpegRv20Ac3File();
    ASSERT_FALSE(file.empty()) << "the file could not be made (is ffmpeg installed?)";
    ASSERT_GT(file.size(), 200000u);
    const std::string in = Write("in.rm", file);
    // 64 blocks of at most 1 KiB: the copy fails in its data.
    const Outcome full =
        Shell("ulimit -f 64; '" + kRmsplit + "' repair " + in + " -o " + Quote(Dir / "out.rm"));
    EXPECT_EQ(full.Status, 1);
    EXPECT_NE(full.Err.find("out.rm: the copy cannot be written (File too large)"),
              std::string::npos)
        << full.Err;
    EXPECT_EQ(Files(), (std::set<std::string>{"in.rm"}));

    const Outcome noFolder = Exec("repair " + in + " -o " + Quote(Dir / "none" / "out.rm"));
    EXPECT_EQ(noFolder.Status, 1);
    EXPECT_NE(noFolder.Err.find("cannot write a file beside it"), std::string::npos)
        << noFolder.Err;
    EXPECT_EQ(Files(), (std::set<std::string>{"in.rm"}));
}

// An interrupt while the copy is written removes the temporary file, and the process ends by
// the signal. The signal is sent before rmsplit runs, held back (blocked) as a shell holds it
// for a child it has yet to start: rmsplit takes it where it can clean up, right after making
// the temporary file, so the test does not depend on timing.
TEST_F(RmsplitRepair, AnInterruptLeavesNothing) {
    const std::string in = (Dir / "in.rm").string();
    Write("in.rm", HealthyWriterFile(3, false));
    const std::string out = (Dir / "out.rm").string();
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, signal);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            ::kill(::getpid(), signal);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const char* argv[] = {kRmsplit.c_str(), "repair", in.c_str(), "-o",
                                  out.c_str(),      nullptr};
            ::execv(kRmsplit.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(Files(), (std::set<std::string>{"in.rm"}));
    }
}

TEST_F(RmsplitRepair, RefusesACopyPast4GiBBeforeWritingAnything) {
    const rmtest::LargeRMFile large =
        rmtest::BuildLargeRMFile({.Layout = rmtest::LargeLayout::WrappedChunk});
    ASSERT_TRUE(rmtest::WriteSparseFile(large.File, (Dir / "large.rm").string()));
    const Outcome run = Exec("repair " + Quote(Dir / "large.rm") + " -o " + Quote(Dir / "out.rm"));
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("refused: a copy would pass 4 GiB"), std::string::npos) << run.Err;
    EXPECT_EQ(Files(), (std::set<std::string>{"large.rm"}));
}

TEST_F(RmsplitRepair, ArgumentsAreUsageErrors) {
    EXPECT_EQ(Exec("repair").Status, 2);
    const Outcome noOut = Exec("repair in.rm");
    EXPECT_EQ(noOut.Status, 2);
    EXPECT_NE(noOut.Err.find("repair: -o OUT missing"), std::string::npos) << noOut.Err;
    EXPECT_EQ(Exec("repair in.rm -o out.rm --json").Status, 2);
    EXPECT_EQ(Exec("repair " + Quote(Dir / "missing.rm") + " -o " + Quote(Dir / "out.rm")).Status,
              1);
    EXPECT_TRUE(Files().empty());
}

}  // namespace

namespace {

struct ChunkAt {
    std::string Id;
    size_t Pos = 0;
    size_t Size = 0;
};

// The chunks of a file walked by their sizes, as a strict reader walks them.
std::vector<ChunkAt> ChunksBySize(const Bytes& file) {
    std::vector<ChunkAt> chunks;
    for (size_t at = 0; at + 10 <= file.size();) {
        const size_t size = (size_t{file[at + 4]} << 24) | (size_t{file[at + 5]} << 16) |
                            (size_t{file[at + 6]} << 8) | file[at + 7];
        chunks.push_back({std::string(file.begin() + static_cast<ptrdiff_t>(at),
                                      file.begin() + static_cast<ptrdiff_t>(at) + 4),
                          at, size});
        if (size < 10) {
            break;
        }
        at += size;
    }
    return chunks;
}

Bytes BytesOf(const Bytes& file, const ChunkAt& chunk) {
    return Bytes(file.begin() + static_cast<ptrdiff_t>(chunk.Pos),
                 file.begin() + static_cast<ptrdiff_t>(chunk.Pos + chunk.Size));
}

// Chunks of other names before and after the data stay as they stand, in their places; a
// content description whose size runs into the data is copied up to it; bytes after the last
// chunk that are no chunk are left out.
TEST_F(RmsplitRepair, KeepsOtherChunksAsTheyStandAndLeavesOutWhatIsNoChunk) {
    std::vector<rmtest::PacketParams> packets;
    for (DWORD i = 0; i < 100; ++i) {
        AddWriterFrame(packets, i);
        packets.push_back(rmsplittest::AudioPacket(kWriterAudio, i * kWriterFrameMs + 20,
                                                   rmtest::Filler(300, i)));
    }
    const Bytes extra = rmtest::Filler(37, 5);
    const Bytes tail = rmtest::Filler(51, 6);
    rmtest::RMWriter w;
    w.FileHeader({.HeaderCount = 7}).Properties({.StreamCount = 2});
    w.MediaProperties(rmsplittest::VideoStream(kWriterVideo, {.FourCC = "RV20"}, 0, "Video"));
    w.MediaProperties(rmsplittest::AudioStream(kWriterAudio, {.CodecId = "cook"}, 0, "Audio"));
    w.Chunk(RMChunkId("XTRA"), extra);
    w.Content({.Title = "Title", .Author = "Author", .Header = {.Size = 400}});
    w.Data({.Packets = packets});
    w.Chunk(RMChunkId("TAIL"), tail);
    w.Raw({0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    const Bytes file = w.Build();

    const Outcome checked = Exec("check " + Write("in.rm", file));
    EXPECT_EQ(checked.Status, 3);
    EXPECT_NE(checked.Out.find("size field 400 runs into a data chunk"), std::string::npos)
        << checked.Out;
    EXPECT_NE(
        checked.Out.find("5 bytes at " + std::to_string(file.size() - 5) + " that are no chunk"),
        std::string::npos)
        << checked.Out;

    const Outcome run = Exec("repair " + Quote(Dir / "in.rm") + " -o " + Quote(Dir / "out.rm"));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("left out: bytes that are no chunk (5 bytes at"), std::string::npos)
        << run.Out;
    const Bytes copy = ReadBytes(Dir / "out.rm");
    const std::vector<ChunkAt> before = ChunksBySize(file);
    const std::vector<ChunkAt> after = ChunksBySize(copy);
    std::vector<std::string> ids;
    for (const ChunkAt& chunk : after) {
        ids.push_back(chunk.Id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{".RMF", "PROP", "MDPR", "MDPR", "XTRA", "CONT", "DATA",
                                             "INDX", "INDX", "TAIL"}));
    ASSERT_EQ(after.size(), 10u);
    EXPECT_EQ(after.back().Pos + after.back().Size, copy.size()) << "nothing after the last chunk";
    EXPECT_EQ(BytesOf(copy, after[0]), BytesOf(file, before[0]));
    EXPECT_EQ(BytesOf(copy, after[4]), BytesOf(file, before[4]));
    EXPECT_EQ(BytesOf(copy, after[9]).size(), 10 + tail.size());
    EXPECT_EQ(Bytes(copy.end() - static_cast<ptrdiff_t>(tail.size()), copy.end()), tail);
    // The content description up to the data, its size field saying so.
    EXPECT_EQ(after[5].Size, after[6].Pos - after[5].Pos);
    EXPECT_EQ(Bytes(copy.begin() + static_cast<ptrdiff_t>(after[5].Pos + 8),
                    copy.begin() + static_cast<ptrdiff_t>(after[6].Pos)),
              Bytes(file.begin() + static_cast<ptrdiff_t>(before[5].Pos + 8),
                    file.begin() + static_cast<ptrdiff_t>(before[5].Pos + after[5].Size)));
    int status = -1;
    const JsonValue doc = CheckJson(Quote(Dir / "out.rm"), status);
    EXPECT_EQ(status, 0) << doc["verdict"].Text;
}

}  // namespace

// rmsplit extract on the sample file: each pin's file holds exactly what dump shows the sink
// received, in the file format the pin's type calls for.
#include "tests/support/TestStreams.h"
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "realmedia/writer/SampleFile.h"
#include "host/Md5.h"
#include "host/graph/SinkEvent.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace rmsplit_test;
using rmtest::Bytes;

uint32_t U32LE(const Bytes& b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
           (uint32_t{b[at + 3]} << 24);
}

uint64_t U64LE(const Bytes& b, size_t at) {
    return U32LE(b, at) | (uint64_t{U32LE(b, at + 4)} << 32);
}

std::string GuidAt(const Bytes& b, size_t at) {
    GUID guid{};
    guid.Data1 = U32LE(b, at);
    guid.Data2 = static_cast<WORD>(b[at + 4] | (b[at + 5] << 8));
    guid.Data3 = static_cast<WORD>(b[at + 6] | (b[at + 7] << 8));
    std::memcpy(guid.Data4, b.data() + at + 8, 8);
    return GuidText(guid);
}

std::string Md5Of(const Bytes& b, size_t at, size_t size) {
    return Md5Hex(b.data() + at, size);
}

// One record of an RMSF file.
struct FramedRecord {
    uint32_t Flags = 0;
    int64_t Start = 0;
    int64_t Stop = 0;
    std::string Md5;
    size_t Size = 0;
};

struct FramedFile {
    std::string Major, Subtype, Format, FormatHex;
    std::vector<FramedRecord> Records;
};

// Reads the RMSF framing tools/rmsplit/README.md documents; fails the test where the file breaks
// it.
FramedFile ReadFramed(const Bytes& b) {
    FramedFile file;
    EXPECT_GE(b.size(), 60u);
    if (b.size() < 60) {
        return file;
    }
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RMSF");
    EXPECT_EQ(U32LE(b, 4), 1u) << "version";
    file.Major = GuidAt(b, 8);
    file.Subtype = GuidAt(b, 24);
    file.Format = GuidAt(b, 40);
    const size_t formatSize = U32LE(b, 56);
    size_t at = 60;
    EXPECT_LE(formatSize, b.size() - at);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < formatSize && at + i < b.size(); ++i) {
        file.FormatHex += kDigits[b[at + i] >> 4];
        file.FormatHex += kDigits[b[at + i] & 15];
    }
    at += formatSize;
    while (at < b.size()) {
        if (b.size() - at < 24) {
            ADD_FAILURE() << "a record header is cut at " << at;
            break;
        }
        FramedRecord record;
        record.Size = U32LE(b, at);
        record.Flags = U32LE(b, at + 4);
        record.Start = static_cast<int64_t>(U64LE(b, at + 8));
        record.Stop = static_cast<int64_t>(U64LE(b, at + 16));
        at += 24;
        if (record.Size > b.size() - at) {
            ADD_FAILURE() << "a record runs past the end at " << at;
            break;
        }
        record.Md5 = Md5Of(b, at, record.Size);
        at += record.Size;
        file.Records.push_back(record);
    }
    return file;
}

class RmsplitExtract : public Rmsplit {
protected:
    void SetUp() override {
        Rmsplit::SetUp();
        Path = Write("sample.rm", rmtest::BuildSampleFile().File);
        Out = Dir / "streams";
        Lines = DumpJson(Path);
        const Outcome info = Exec("info " + Path + " --json");
        ASSERT_TRUE(MiniJson::Parse(info.Out, Info));
    }
    const JsonValue& TypeOf(int pin) {
        return Info["filter"]["pins"][static_cast<size_t>(pin)]["types"][0];
    }

    std::string Path;
    fs::path Out;
    std::vector<JsonValue> Lines;
    JsonValue Info;
};

TEST_F(RmsplitExtract, WritesOneFilePerPin) {
    const Outcome run = Exec("extract " + Path + " -o " + Quote(Out));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(run.Err.empty()) << "no progress bar when stderr is not a terminal: " << run.Err;
    for (const char* line :
         {"pin 0: ", "pin0.RV40.rmsf, 40 samples, RMSF frames", "pin1.COOK.rmsf, 40 samples",
          "pin2.aac, 174 samples, ADTS AAC", "pin3.subtitle.srt, 1 samples, subtitle data"}) {
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    }

    // RealVideo and COOK: the RMSF framing, the connection type first, then every sample.
    for (const auto& [pin, name] :
         std::vector<std::pair<int, std::string>>{{0, "pin0.RV40.rmsf"}, {1, "pin1.COOK.rmsf"}}) {
        SCOPED_TRACE(name);
        const FramedFile framed = ReadFramed(ReadBytes(Out / name));
        EXPECT_EQ(framed.Major, TypeOf(pin)["major"].Text);
        EXPECT_EQ(framed.Subtype, TypeOf(pin)["subtype"].Text);
        EXPECT_EQ(framed.Format, TypeOf(pin)["format"].Text);
        EXPECT_EQ(framed.FormatHex, TypeOf(pin)["formatData"].Text);
        const std::vector<JsonValue> samples = SamplesOf(EventsOfPin(Lines, pin));
        ASSERT_EQ(framed.Records.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            const FramedRecord& r = framed.Records[i];
            EXPECT_EQ(r.Md5, samples[i]["md5"].Text) << i;
            EXPECT_EQ(r.Start, samples[i]["start"].Number) << i;
            EXPECT_EQ(r.Stop, samples[i]["stop"].Number) << i;
            const uint32_t flags = (samples[i]["sync"].Boolean ? 1u : 0u) |
                                   (samples[i]["discontinuity"].Boolean ? 2u : 0u) |
                                   (samples[i]["preroll"].Boolean ? 4u : 0u) | 8u | 16u;
            EXPECT_EQ(r.Flags, flags) << i;
        }
    }

    // AAC: one ADTS frame per access unit, its header built from the AudioSpecificConfig
    // 12 10 (AAC LC, 44100 Hz, two channels).
    const Bytes aac = ReadBytes(Out / "pin2.aac");
    const std::vector<JsonValue> units = SamplesOf(EventsOfPin(Lines, 2));
    size_t at = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE("unit " + std::to_string(i));
        ASSERT_LE(7u, aac.size() - at);
        EXPECT_EQ(aac[at], 0xFF);
        EXPECT_EQ(aac[at + 1], 0xF1) << "MPEG-4, layer 0, no CRC";
        EXPECT_EQ(aac[at + 2] >> 6, 1) << "profile: LC";
        EXPECT_EQ((aac[at + 2] >> 2) & 15, 4) << "44100 Hz";
        EXPECT_EQ(((aac[at + 2] & 1) << 2) | (aac[at + 3] >> 6), 2) << "channels";
        const size_t length = ((aac[at + 3] & 3u) << 11) | (aac[at + 4] << 3) | (aac[at + 5] >> 5);
        const size_t size = static_cast<size_t>(units[i]["size"].Number);
        ASSERT_EQ(length, 7 + size);
        ASSERT_LE(length, aac.size() - at);
        EXPECT_EQ(Md5Of(aac, at + 7, size), units[i]["md5"].Text);
        at += length;
    }
    EXPECT_EQ(at, aac.size()) << "nothing after the last frame";

    // The subtitle track: its data, as the file stores it.
    EXPECT_EQ(ReadAll(Out / "pin3.subtitle.srt"),
              "1\r\n00:00:00,500 --> 00:00:02,000\r\nHello.\r\n\r\n2\r\n00:00:02,500 --> "
              "00:00:03,500\r\nGoodbye.\r\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Out)) {
        ++files;
    }
    EXPECT_EQ(files, 4u);
}

TEST_F(RmsplitExtract, AFolderThatCannotBeMadeIsAFailure) {
    const std::string blocker = Write("file", {1, 2, 3});
    const Outcome run = Exec("extract " + Path + " -o " + blocker);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    EXPECT_NE(run.Err.find("cannot create the folder"), std::string::npos) << run.Err;
}

TEST_F(RmsplitExtract, ShowsProgressOnATerminalOnly) {
    // `script` gives rmsplit a terminal for stderr; the bar ends with the full count.
    if (Shell("command -v script").Status != 0) {
        GTEST_SKIP() << "script (util-linux) is not installed";
    }
    const Outcome run = Shell("script -qec \"'" + kRmsplit + "' extract " + Path + " -o " +
                              Quote(Out) + "\" /dev/null");
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("100% extracted"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("pin2.aac, 174 samples"), std::string::npos) << run.Out;
}

// A file that another program cuts short while rmsplit reads it ends the run as a read failure
// that rmsplit names, after every frame that lay wholly before the cut, and nothing crashes.
//
// The cut must come while the run is under way, at a place the demultiplexer has not reached:
// the video pin's output file is a FIFO that this test reads. Until the test reads, the pin's
// delivery thread blocks in its write, so the demultiplexer can run ahead of the bytes read by
// no more than the queues hold (5 MiB for one pin), the FIFO's buffer and the reader's window.
// The file is 24 MB long and cut at 12 MB, after the test has read the first bytes.
class RmsplitShrinkingSource : public Rmsplit {
protected:
    static constexpr size_t kFrames = 1500;
    static constexpr size_t kFrameSize = 16000;
    static constexpr size_t kCut = 12000000;

    void SetUp() override {
        Rmsplit::SetUp();
        rmtest::RMWriter w;
        w.FileHeader({})
            .Properties({.DurationMs = kFrames * 40})
            .MediaProperties(rmsplittest::VideoStream(0, {.FourCC = "RV20"}));
        std::vector<rmtest::PacketParams> packets;
        for (DWORD i = 0; i < kFrames; ++i) {
            Frames.push_back(rmtest::Filler(kFrameSize, i + 1));
            packets.push_back(rmsplittest::WholeFrame(0, i * 40, Frames.back(), i % 25 == 0));
        }
        w.Data({.Packets = packets});
        for (const rmtest::WrittenPacket& packet : w.Packets()) {
            // 12 bytes of packet header and 2 of sub-packet header before the frame.
            if (packet.Offset + 14 + kFrameSize <= kCut) {
                ++FramesBeforeCut;
            }
        }
        Source = Dir / "long.rm";
        Write("long.rm", w.Build());
        FileSize = w.Size();
        Out = Dir / "streams";
        fs::create_directory(Out);
        Fifo = Out / "pin0.RV20.rmsf";
        ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0) << std::strerror(errno);
    }

    // Everything the FIFO carries until its writer closes it; fails the test when nothing comes
    // for a minute. `onFirstBytes` runs once the first bytes are in.
    Bytes ReadFifo(const std::function<void()>& onFirstBytes) {
        Bytes received;
        const int fd = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        bool cut = false;
        for (BYTE chunk[65536]; fd >= 0;) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 60000) != 1) {
                ADD_FAILURE() << "nothing came through the FIFO for a minute";
                break;
            }
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n == 0) {
                break;  // the writer closed it
            }
            if (n > 0) {
                received.insert(received.end(), chunk, chunk + n);
                if (!cut) {
                    onFirstBytes();
                    cut = true;
                }
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return received;
    }

    std::vector<Bytes> Frames;
    size_t FramesBeforeCut = 0;
    size_t FileSize = 0;
    fs::path Source, Out, Fifo;
};

TEST_F(RmsplitShrinkingSource, EndsTheRunAsAReadFailure) {
    Outcome run;
    Bytes received;
    {
        // The read end is open before rmsplit opens the FIFO, so its open does not wait.
        std::thread reader([&] { received = ReadFifo([&] { fs::resize_file(Source, kCut); }); });
        run = Exec("extract " + Quote(Source) + " -o " + Quote(Out));
        reader.join();
    }
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    EXPECT_EQ(run.Err, "rmsplit: " + Source.string() +
                           ": the file became shorter while it was read: " + std::to_string(kCut) +
                           " of its " + std::to_string(FileSize) +
                           " bytes are left (HRESULT_FROM_WIN32(ERROR_HANDLE_EOF))\n");

    const FramedFile framed = ReadFramed(received);
    ASSERT_EQ(framed.Records.size(), FramesBeforeCut);
    for (size_t i = 0; i < framed.Records.size(); ++i) {
        const Bytes expected = rmsplittest::AssembledFrame(0, {0}, Frames[i]);
        ASSERT_EQ(framed.Records[i].Md5, Md5Hex(expected.data(), expected.size())) << i;
    }
}

}  // namespace

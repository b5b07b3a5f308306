// Files no one here wrote: ffmpeg writes RealMedia files at test time, and CRMFile must find the
// streams and data packets that ffprobe finds in them.
#include "realmedia/container/RMFile.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "tests/support/CaseName.h"
#include "host/FileAsyncReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Status keeps -1 when the pipe can't be opened, so a check for 0 fails then too. Otherwise it is
// the raw wait status from pclose, in which 0 means the command exited with 0.
struct Captured {
    int Status = -1;
    std::string Out;
};

// Reads the output to its end before pclose, so a command that prints more than the pipe holds is
// not left blocked. Error output is dropped, so a failing command shows only in Status.
Captured RunCommand(const std::string& command) {
    Captured result;
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.Out.append(buffer, n);
    }
    result.Status = ::pclose(pipe);
    return result;
}

// Plain splitting without quoting: "0,40,K__" gives three fields. A trailing comma adds no empty
// field, because getline finds nothing after it.
std::vector<std::vector<std::string>> CsvLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        lines.push_back(fields);
    }
    return lines;
}

struct PacketInfo {
    long long TimestampMs;
    bool Key;
    bool operator==(const PacketInfo&) const = default;
    friend void PrintTo(const PacketInfo& p, std::ostream* os) {
        *os << p.TimestampMs << (p.Key ? "K" : "_");
    }
};

// Owns the directory and deletes it with its contents. An empty Path means that creation failed,
// so the test must check it before writing, and the destructor then removes nothing.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "rmffXXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern names a real directory only after it
        // succeeds.
        if (::mkdtemp(pattern.data())) {
            Path = pattern;
        }
    }
    ~TempDir() {
        // The overload taking an error code reports failures there instead of throwing out of a
        // destructor.
        std::error_code ignored;
        if (!Path.empty()) {
            fs::remove_all(Path, ignored);
        }
    }
    fs::path Path;
};

struct FfmpegCase {
    const char* Name;
    const char* Inputs;  // lavfi sources and codecs
    // Expected types in the file's stream order, compared index by index with ffprobe's list.
    std::vector<std::string> CodecTypes;
};

class FfmpegFiles : public ::testing::TestWithParam<FfmpegCase> {};

TEST(FfmpegTools, AreInstalled) {
    ASSERT_EQ(RunCommand("ffmpeg -version").Status, 0) << "ffmpeg is required by these tests";
    ASSERT_EQ(RunCommand("ffprobe -version").Status, 0) << "ffprobe is required by these tests";
}

TEST_P(FfmpegFiles, ContainerMatchesFfprobe) {
    const FfmpegCase& c = GetParam();
    TempDir dir;
    ASSERT_FALSE(dir.Path.empty());
    const std::string file = (dir.Path / "in.rm").string();
    const Captured made = RunCommand(std::string("ffmpeg -nostdin -y -hide_banner ") + c.Inputs +
                                     " -fflags +bitexact '" + file + "'");
    ASSERT_EQ(made.Status, 0) << "ffmpeg could not write the file (is it installed?)";

    // ffprobe: the streams in file order, then every packet.
    const auto streams = CsvLines(
        RunCommand("ffprobe -v error -show_entries stream=index,codec_type,codec_tag_string "
                   "-of csv=p=0 '" +
                   file + "'")
            .Out);
    const Captured probed = RunCommand(
        "ffprobe -v error -show_entries packet=stream_index,pts,flags -of csv=p=0 '" + file + "'");
    ASSERT_EQ(probed.Status, 0);
    // Keyed by ffprobe's stream index. Packet order is kept within a stream, but the interleaving
    // between streams is not compared.
    std::map<size_t, std::vector<PacketInfo>> expected;
    for (const auto& fields : CsvLines(probed.Out)) {
        // The fields are stream index, time and flags; flags that begin with K mark a key frame.
        ASSERT_EQ(fields.size(), 3u);
        expected[std::stoul(fields[0])].push_back({std::stoll(fields[1]), fields[2][0] == 'K'});
    }

    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(file, reader), S_OK);
    HRESULT hr = E_FAIL;
    CRMFile rm(reader.Get(), hr);
    ASSERT_EQ(hr, S_OK);

    // ffprobe numbers streams in the order of their MDPR chunks and routes each packet to the
    // stream whose number it carries.
    ASSERT_EQ(rm.Streams.size(), streams.size());
    // Both sizes must agree before the loop, which indexes all three lists with the same i.
    ASSERT_EQ(streams.size(), c.CodecTypes.size());
    // Packets carry a stream number while ffprobe prints an index, so this map translates the
    // first into the second.
    std::map<WORD, size_t> indexOfNumber;
    for (size_t i = 0; i < streams.size(); ++i) {
        const RMStreamHeader& s = *rm.Streams[i];
        ASSERT_EQ(streams[i].size(), 3u);
        EXPECT_EQ(std::stoul(streams[i][0]), i);
        EXPECT_EQ(streams[i][1], c.CodecTypes[i]);
        EXPECT_EQ(s.MimeType, streams[i][1] == "video" ? kRealVideoMimeType : kRealAudioMimeType);
        indexOfNumber[s.StreamNumber] = i;
        if (s.MimeType == kRealVideoMimeType) {
            const RealVideoHeader h =
                ParseRealVideoHeader(s.TypeSpecificData.data(), s.TypeSpecificData.size());
            // Must hold before bytes 8 to 11 are read as the FourCC that ffprobe prints as the
            // codec tag.
            ASSERT_TRUE(h.Has(RealVideoFourCCField));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s.TypeSpecificData[8]), 4),
                      streams[i][2]);
        }
    }
    EXPECT_EQ(indexOfNumber.size(), rm.Streams.size()) << "stream numbers are distinct";

    std::map<size_t, std::vector<PacketInfo>> found;
    for (const RMDataChunkInfo& chunk : rm.DataChunks) {
        // ReadPacket goes on from where the last one ended, so one Seek per chunk is enough.
        rm.Seek(chunk.FirstPacketPos);
        RMMediaPacket packet;
        for (DWORD i = 0; i < chunk.PacketCount; ++i) {
            ASSERT_EQ(rm.ReadPacket(packet, RMPacketRead::WithPayload), S_OK);
            // PacketLength counts the 12 header bytes: a payload of 100 bytes gives 112.
            ASSERT_EQ(packet.Payload.size() + 12, packet.PacketLength);
            // Checked first because operator[] below would insert an unknown number with index 0
            // and credit its packet to the first stream.
            ASSERT_TRUE(indexOfNumber.count(packet.StreamNumber)) << packet.StreamNumber;
            found[indexOfNumber[packet.StreamNumber]].push_back(
                {packet.TimestampMs, packet.IsKeyFrame()});
        }
    }
    // A stream without packets has an entry in neither map, so equal sizes mean that equally many
    // streams delivered packets.
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [index, packets] : expected) {
        EXPECT_EQ(found[index].size(), packets.size()) << "stream " << index;
        EXPECT_EQ(found[index], packets) << "stream " << index;
    }
}

// The -g values bound the distance between key frames: 3 s at 15 fps with -g 10 is 45 frames, so
// the key flag is set on several packets and not just the first. AudioFirst uses -map to put audio
// at index 0, which catches code that expects video there.
INSTANTIATE_TEST_SUITE_P(
    Files, FfmpegFiles,
    ::testing::Values(
        FfmpegCase{"Rv20Ac3",
                   "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 5 -c:v rv20 "
                   "-c:a ac3",
                   {"video", "audio"}},
        FfmpegCase{"Rv10Real144",
                   "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine=sample_rate=8000 "
                   "-t 3 -c:v rv10 -g 10 -c:a real_144 -ar 8000 -ac 1",
                   {"video", "audio"}},
        FfmpegCase{"AudioFirst",
                   "-f lavfi -i sine -f lavfi -i testsrc=size=160x120:rate=10 -t 2 -map 0:a "
                   "-map 1:v -c:a ac3 -c:v rv20 -g 5",
                   {"audio", "video"}},
        FfmpegCase{
            "VideoOnly", "-f lavfi -i testsrc=size=128x96:rate=30 -t 2 -c:v rv10 -g 7", {"video"}}),
    CaseName());

}  // namespace

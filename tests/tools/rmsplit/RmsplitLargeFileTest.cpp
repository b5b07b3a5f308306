// rmsplit on a file beyond 4 GiB, written with holes (a few blocks of headers and packets, the
// rest not stored): info shows its sizes and positions, dump starts a seek beyond the 4 GiB mark
// where it belongs, reading the file through rmsplit's own reader.
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "tests/support/LargeRMFile.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

using namespace rmsplit_test;
using rmtest::LargeRMPacket;

// Each test gets its own sparse file on disk, while the description it was built from stays in
// memory and supplies the expected values.
class RmsplitLargeFile : public Rmsplit {
protected:
    void SetUp() override {
        Rmsplit::SetUp();
        Large =
            rmtest::BuildLargeRMFile({.Layout = rmtest::LargeLayout::SkippedChunks, .Index = true});
        const fs::path path = Dir / "large.rm";
        ASSERT_TRUE(rmtest::WriteSparseFile(Large.File, path.string()));
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // The logical size must match the description, holes included, or the positions taken from
        // it would not apply to the file.
        ASSERT_EQ(status.st_size, Large.File.Size);
        // The test must not cost gigabytes of disk: the file system keeps the holes.
        ASSERT_LT(static_cast<long long>(status.st_blocks) * 512, 16ll * 1024 * 1024);
        // The path is quoted for the shell here, so the tests add it to commands unchanged.
        File = Quote(path);
    }

    rmtest::LargeRMFile Large;
    std::string File;
};

TEST_F(RmsplitLargeFile, InfoShowsSizesAndPositionsBeyond4GiB) {
    const LargeRMPacket& key = rmtest::KeyFrameAtOrBefore(Large, Large.SecondStretchMs);
    // A precondition of the test: with the key frame below the mark, 32-bit positions would be
    // enough and the checks would show nothing.
    ASSERT_GT(key.Offset, rmtest::k4GiB);
    const rmtest::LargeRMExtent& second = Large.DataChunks.at(1);
    // Counts every packet from the second chunk's first one onwards, which is right as long as
    // that chunk is the last; the expected "next data offset 0" below says the same.
    const auto packets =
        std::count_if(Large.Packets.begin(), Large.Packets.end(),
                      [&](const LargeRMPacket& p) { return p.Offset >= second.FirstPacket; });

    const Outcome text = Exec("info " + File);
    ASSERT_EQ(text.Status, 0) << text.Err;
    for (const std::string& line :
         {(Dir / "large.rm").string() + ": " + std::to_string(Large.File.Size) + " bytes\n",
          "  chunk 1: " + std::to_string(packets) + " packets from " +
              std::to_string(second.FirstPacket) + " to " + std::to_string(second.End) +
              " (size field " + std::to_string(second.End - second.FirstPacket + 18) +
              "), next data offset 0\n",
          "  " + std::to_string(key.TimestampMs) + " ms: packet " + std::to_string(key.Number) +
              " at " + std::to_string(key.Offset) + "\n",
          // As the properties store it: the low 32 bits.
          "  index offset " + std::to_string(Large.IndexAt - rmtest::k4GiB) + ", data offset "}) {
        // Each text is searched for as a substring. Those with a line end pin down the rest of
        // their line; the last one stops before the data offset, whose value is left open.
        EXPECT_NE(text.Out.find(line), std::string::npos) << line << "in\n" << text.Out;
    }

    const Outcome json = Exec("info " + File + " --json");
    ASSERT_EQ(json.Status, 0) << json.Err;
    JsonValue doc;
    ASSERT_TRUE(MiniJson::Parse(json.Out, doc)) << json.Out;
    // JSON numbers are held as doubles, which represent integers up to 2^53 exactly, so positions
    // beyond 4 GiB compare without rounding.
    EXPECT_EQ(doc["size"].Number, static_cast<double>(Large.File.Size));
    const JsonValue& chunk = doc["dataChunks"][1];
    EXPECT_EQ(chunk["firstPacketPos"].Number, static_cast<double>(second.FirstPacket));
    EXPECT_EQ(chunk["end"].Number, static_cast<double>(second.End));
    EXPECT_EQ(chunk["storedSize"].Number,
              static_cast<double>(second.End - second.FirstPacket + 18));
    // Subtracting 4 GiB once gives the low 32 bits only while the index lies between 4 and 8 GiB.
    EXPECT_EQ(doc["properties"]["indexOffset"].Number,
              static_cast<double>(Large.IndexAt - rmtest::k4GiB));
    // Without this flag the loop would pass when no index entry has the key frame's time.
    bool found = false;
    for (const JsonValue& entry : doc["indexEntries"].Items) {
        if (entry["timestampMs"].Number == key.TimestampMs) {
            found = true;
            EXPECT_EQ(entry["fileOffset"].Number, static_cast<double>(key.Offset));
            EXPECT_EQ(entry["packetNumber"].Number, key.Number);
        }
    }
    EXPECT_TRUE(found) << json.Out;
}

TEST_F(RmsplitLargeFile, DumpFromATimeBeyond4GiBStartsOnItsKeyFrame) {
    // Aims into the second stretch rather than at its beginning, so the run has to go back to a
    // key frame.
    const DWORD target = Large.SecondStretchMs + 1730;
    const LargeRMPacket& key = rmtest::KeyFrameAtOrBefore(Large, target);
    ASSERT_GT(key.Offset, rmtest::k4GiB);
    const std::vector<JsonValue> samples =
        SamplesOf(EventsOfPin(DumpJson(File, "--start " + std::to_string(target / 1000.0)), 0));
    ASSERT_FALSE(samples.empty());
    // The conversion to double comes before the subtraction because the times are unsigned and the
    // key frame may be earlier than the target. A key frame 730 ms before it is expected at
    // -7300000.
    EXPECT_EQ(samples.front()["start"].Number, (double(key.TimestampMs) - target) * 10000);
    EXPECT_TRUE(samples.front()["sync"].Boolean);
}

}  // namespace

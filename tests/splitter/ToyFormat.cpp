/*
 * Builds toy files in memory for the tests. The chained calls only collect streams and records;
 * Bytes then writes one header and the records in the order they were added, with no sorting and
 * no check that a record's track has a stream.
 */
#include "tests/splitter/ToyFormat.h"

namespace {
void PutU32(std::vector<BYTE>& out, DWORD value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<BYTE>(value >> shift));
    }
}
}  // namespace

ToyFileBuilder& ToyFileBuilder::Stream(DWORD track, ToyKind kind, DWORD sampleSize) {
    Streams.push_back({track, kind, sampleSize});
    return *this;
}

ToyFileBuilder& ToyFileBuilder::Record(DWORD track, DWORD timeMs, std::vector<BYTE> payload,
                                       bool sync) {
    RecordList.push_back(
        {track, timeMs, static_cast<BYTE>(sync ? ToySyncFlag : 0), std::move(payload)});
    return *this;
}

// Only the low byte of the number is kept, so record 256 starts with 0 again. A size of zero gives
// an empty payload with no number.
std::vector<BYTE> ToyFileBuilder::Payload(int i, size_t size) {
    std::vector<BYTE> payload(size, 0xA5);
    if (size > 0) {
        payload[0] = static_cast<BYTE>(i);
    }
    return payload;
}

ToyFileBuilder& ToyFileBuilder::Records(DWORD track, int count, size_t size, DWORD firstMs) {
    for (int i = 0; i < count; ++i) {
        Record(track, firstMs + static_cast<DWORD>(i) * 100, Payload(i, size));
    }
    return *this;
}

ToyFileBuilder& ToyFileBuilder::Interleaved(const std::vector<DWORD>& tracks, int count,
                                            size_t size) {
    for (int i = 0; i < count; ++i) {
        // Round 3 of two tracks starts at 300 and 310 ms. Times stay in order for up to eleven
        // tracks; a twelfth would start at 110 ms, after the next round's first.
        for (size_t k = 0; k < tracks.size(); ++k) {
            Record(tracks[k], static_cast<DWORD>(i * 100 + k * 10), Payload(i, size));
        }
    }
    return *this;
}

std::vector<BYTE> ToyFileBuilder::Bytes() const {
    std::vector<BYTE> out = {'T', 'O', 'Y', '1'};
    PutU32(out, DurationMs);
    PutU32(out, static_cast<DWORD>(Streams.size()));
    for (const StreamEntry& s : Streams) {
        PutU32(out, s.Track);
        out.push_back(static_cast<BYTE>(s.Kind));
        PutU32(out, s.SampleSize);
    }
    for (const RecordEntry& r : RecordList) {
        PutU32(out, r.Track);
        PutU32(out, r.TimeMs);
        out.push_back(r.Flags);
        PutU32(out, static_cast<DWORD>(r.Payload.size()));
        out.insert(out.end(), r.Payload.begin(), r.Payload.end());
    }
    return out;
}

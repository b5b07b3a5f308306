/*
 * Writes one subtitle track as a single block, one template serving both payload types. Lengths
 * are checked before anything is allocated, then the zeroed block is filled from front to back.
 */
#include "realmedia/splitter/Gab2Payload.h"

#include "realmedia/codec/ByteOrder.h"
#include "realmedia/splitter/FileText.h"

#include <cstring>
#include <limits>
#include <new>

using rmbytes::PutU16LE;
using rmbytes::PutU32LE;

namespace {

constexpr WORD kNameTag = 2;
constexpr WORD kDataTag = 4;
constexpr size_t kFixedSize = 19;  // "GAB2", 0, two tags, two lengths, the name's terminator

template <typename Bytes>
bool BuildPayload(const RMSubtitleTrack& track, Bytes& payload) {
    payload.clear();
    constexpr size_t kMax32 = std::numeric_limits<uint32_t>::max();
    const size_t n = track.Name.size();
    const size_t d = track.Data.size();
    // The name field takes 2n + 2 bytes, so n may reach 2147483646, which gives 4294967294 and
    // still fits 32 bits.
    if (n > (kMax32 - 2) / 2 || d > kMax32) {
        return false;
    }
    const size_t nameField = 2 * n + 2;
    try {
        // The same text as the subtitle pin's name.
        std::u16string wide = FileTextToUtf16(track.Name);
        // n bytes give at most n units; never let the field overflow.
        if (wide.size() > n) {
            wide.resize(n);
        }
        // The zero fill supplies the name's terminator and pads a name that converts to fewer than
        // n units.
        payload.assign(kFixedSize + 2 * n + d, 0);
        BYTE* p = payload.data();
        std::memcpy(p, "GAB2", 4);
        p[4] = 0;
        PutU16LE(p + 5, kNameTag);
        PutU32LE(p + 7, static_cast<uint32_t>(nameField));
        for (size_t i = 0; i < wide.size(); ++i) {
            PutU16LE(p + 11 + 2 * i, wide[i]);
        }
        // Placed by the reserved field, not the converted length: with n = 3 and d = 5 this is
        // offset 19, and the data runs from 25 to 30.
        BYTE* after = p + 11 + nameField;
        PutU16LE(after, kDataTag);
        PutU32LE(after + 2, static_cast<uint32_t>(d));
        if (d) {
            std::memcpy(after + 6, track.Data.data(), d);
        }
    } catch (const std::bad_alloc&) {
        payload.clear();
        return false;
    }
    return true;
}

}  // namespace

bool BuildGab2Payload(const RMSubtitleTrack& track, ByteArray& payload) {
    return BuildPayload(track, payload);
}

bool BuildGab2Payload(const RMSubtitleTrack& track, std::vector<BYTE>& payload) {
    return BuildPayload(track, payload);
}

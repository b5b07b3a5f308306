// The payload in which a subtitle track leaves the splitter: "GAB2", then the track name in
// UTF-16LE (tag 2) and the track data (tag 4), all numbers little-endian.
#pragma once

#include "platform/platform.h"
#include "realmedia/container/RMRecords.h"
#include "splitter/ByteArray.h"

#include <vector>

// Replaces `payload` by the 19 + 2n + d bytes of the track's payload (n and d the byte lengths of
// its name and data). The name field holds the name as FileTextToUtf16 (FileText.h) reads it,
// as the subtitle pin's name does, then zeros. False, with `payload` empty, when a length does not
// fit its 32-bit field or the bytes cannot be allocated. Into a packet's payload, or any byte
// vector.
bool BuildGab2Payload(const RMSubtitleTrack& track, ByteArray& payload);
bool BuildGab2Payload(const RMSubtitleTrack& track, std::vector<BYTE>& payload);

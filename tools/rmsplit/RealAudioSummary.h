// The basics of a RealAudio stream header (version 3, 4 or 5) for display. Reads only the bytes
// that are there; a field whose bytes are missing stays unset.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <vector>

namespace rmsplit {

struct RealAudioSummary {
    bool Found = false;  // ".ra" was found
    WORD Version = 0;
    std::optional<WORD> FrameSize;
    std::optional<WORD> SampleRate;
    std::optional<WORD> SampleSize;
    std::optional<WORD> Channels;
    std::string CodecId;  // as stored; empty when absent
};

RealAudioSummary SummarizeRealAudio(const std::vector<BYTE>& typeSpecificData);

}  // namespace rmsplit

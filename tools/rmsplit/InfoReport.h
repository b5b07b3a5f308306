// The two renderings of `rmsplit info`: text for people, one JSON object for programs.
#pragma once

#include "platform/platform.h"
#include "realmedia/container/RAFile.h"
#include "realmedia/container/RMFile.h"
#include "tools/rmsplit/FilterSession.h"

#include <string>
#include <vector>

namespace rmsplit {

// What the filter makes of the file, through the graph.
struct FilterView {
    HRESULT Result = E_FAIL;  // of connecting the file to the splitter
    std::string Message;      // why it failed, when it did
    HRESULT DurationResult = E_FAIL;
    REFERENCE_TIME Duration = 0;         // from the filter's IMediaSeeking
    std::vector<ContentAnswer> Content;  // from the filter's IAMMediaContent
    std::vector<PinDescription> Pins;    // output pins in GetPin order
};

// One of File and AudioFile is set: the RealMedia or the RealAudio model.
struct InfoInput {
    std::string Path;
    const CRMFile* File = nullptr;       // not owned
    const CRAFile* AudioFile = nullptr;  // not owned
    HRESULT Outcome = S_OK;              // of the parse: S_OK or S_FALSE (headers end early)
    const FilterView* Filter = nullptr;  // not owned
};

std::string InfoText(const InfoInput& input);
std::string InfoJson(const InfoInput& input);

// The interleaver or codec id of a RealAudio header as text ("-" when not stored).
std::string RealAudioIdText(const std::array<BYTE, 4>& id);

// "RV40" for the four characters of a FourCC value (first character in the lowest byte), with
// unprintable bytes shown as '?'.
std::string FourCCText(DWORD fourCC);

}  // namespace rmsplit

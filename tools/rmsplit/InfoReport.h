// The two renderings of `rmsplit info`: text for people, one JSON object for programs.
#pragma once

#include "platform/platform.h"
#include "realmedia/container/RMFile.h"

#include <string>

namespace rmsplit {

struct InfoInput {
    std::string Path;
    const CRMFile* File = nullptr;  // not owned
    HRESULT Outcome = S_OK;         // of the parse: S_OK or S_FALSE (headers end early)
};

std::string InfoText(const InfoInput& input);
std::string InfoJson(const InfoInput& input);

// "RV40" for the four characters of a FourCC value (first character in the lowest byte), with
// unprintable bytes shown as '?'.
std::string FourCCText(DWORD fourCC);

}  // namespace rmsplit

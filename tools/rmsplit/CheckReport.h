// The two renderings of `rmsplit check`: text for people (its last line the verdict), one JSON
// object for programs.
#pragma once

#include "tools/rmsplit/repair/FileJudgement.h"
#include "tools/rmsplit/repair/FileSurvey.h"

#include <string>

namespace rmsplit {

struct CheckInput {
    std::string Path;
    const FileSurvey* Survey = nullptr;        // not owned
    const FileJudgement* Judgement = nullptr;  // not owned
};

std::string CheckText(const CheckInput& input);
std::string CheckJson(const CheckInput& input);

}  // namespace rmsplit

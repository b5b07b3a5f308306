// The options of rmsplit's commands, parsed one way for all of them: each command says which it
// takes, and anything else is a usage error.
#pragma once

#include "tools/rmsplit/FilterSession.h"

#include <optional>
#include <string>
#include <vector>

namespace rmsplit {

enum OptionSet : unsigned {
    kOptionJson = 1u << 0,      // --json
    kOptionStart = 1u << 1,     // --start SECONDS
    kOptionStop = 1u << 2,      // --stop SECONDS
    kOptionRate = 1u << 3,      // --rate R
    kOptionType = 1u << 4,      // --type PIN=N, repeatable
    kOptionData = 1u << 5,      // --data
    kOptionOut = 1u << 6,       // -o DIR (extract) or -o OUT (repair)
    kOptionRealtime = 1u << 7,  // --realtime
    kOptionPause = 1u << 8,     // --pause SECONDS
    kOptionFor = 1u << 9,       // --for SECONDS
    kOptionForce = 1u << 10,    // --force
};

struct CommandOptions {
    std::string Path;  // the one FILE
    bool Json = false;
    bool Data = false;
    bool Realtime = false;
    bool Force = false;
    std::optional<REFERENCE_TIME> Pause;  // above 0
    std::optional<REFERENCE_TIME> For;    // above 0
    std::string Out;                      // -o
    RunSettings Run;  // start, stop and rate in the filter's units; --type choices
};

// Parses `args` (after the command's name) for `command`, accepting only the options in
// `allowed`. Values may follow as the next argument or after '=' ("--start=1.5"). False with
// `error` set for anything else: unknown options, missing or malformed values, no FILE or two.
bool ParseCommandOptions(const std::string& command, const std::vector<std::string>& args,
                         unsigned allowed, CommandOptions& options, std::string& error);

}  // namespace rmsplit

// rmsplit: the command-line host of the RealMedia splitter.
#include "tools/rmsplit/Commands.h"

#include <cstring>

#ifndef RMS_VERSION
#define RMS_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    using namespace rmsplit;
    if (argc < 2) {
        return UsageError("no command given");
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        std::printf("rmsplit %s\n", RMS_VERSION);
        return kExitOk;
    }
    for (const Command& command : AllCommands()) {
        if (name == command.Name) {
            return command.Run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    return UsageError("unknown command '" + name + "'");
}

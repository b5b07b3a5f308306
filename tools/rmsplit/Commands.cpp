#include "tools/rmsplit/Commands.h"

namespace rmsplit {

const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = {
        {"info", "FILE [--json]", "print the container model of a RealMedia file", RunInfo},
        {"sample", "OUT.rm", "write a sample RealMedia file (RV40, COOK, AAC, subtitles)",
         RunSample},
    };
    return commands;
}

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: rmsplit COMMAND [ARGS]\n       rmsplit --help | --version\n\n");
    std::fprintf(out, "commands:\n");
    for (const Command& command : AllCommands()) {
        std::fprintf(out, "  %s %s\n      %s\n", command.Name, command.Synopsis, command.Summary);
    }
    std::fprintf(out,
                 "\nexit status: 0 on success, 1 when a file cannot be opened, read or written, "
                 "2 for a usage error\n");
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "rmsplit: %s (see rmsplit --help)\n", message.c_str());
    return kExitUsage;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "rmsplit: %s\n", message.c_str());
    return kExitFailure;
}

}  // namespace rmsplit

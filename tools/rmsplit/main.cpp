// rmsplit: the command-line host of the RealMedia splitter.
#include "tools/rmsplit/Commands.h"

#include <cstring>
#include <malloc.h>

#ifndef RMS_VERSION
#define RMS_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    using namespace rmsplit;
    // The splitter allocates each packet on its streaming thread and frees it on a delivery
    // thread, tens of thousands a second. glibc's defaults hand freed heap back to the system as
    // soon as a little is free (and serve large blocks with mmap), so the next packets fault in
    // fresh zeroed pages; keeping the heap makes the memory circulate.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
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

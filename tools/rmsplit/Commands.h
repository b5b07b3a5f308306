// The commands of rmsplit, the command-line host of the RealMedia splitter. Each command lives in
// a file of its own and is listed once in Commands.cpp; main only dispatches.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace rmsplit {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,  // the file cannot be opened, played or written
    kExitUsage = 2,
    kExitDamaged = 3,  // check: the file opens and plays, but something in it is wrong
};

struct Command {
    const char* Name;
    const char* Synopsis;  // arguments after the name, for the usage text
    const char* Summary;
    // `args` are the arguments after the command's name. Prints its result on stdout and any
    // failure as one line on stderr; returns an ExitStatus.
    int (*Run)(const std::vector<std::string>& args);
};

const std::vector<Command>& AllCommands();
void PrintUsage(std::FILE* out);
// Reports a usage error on stderr with a pointer to --help; returns kExitUsage.
int UsageError(const std::string& message);
// Reports a failure on stderr as one line; returns kExitFailure.
int Failure(const std::string& message);

int RunInfo(const std::vector<std::string>& args);
int RunDump(const std::vector<std::string>& args);
int RunPlay(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunSample(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunRepair(const std::vector<std::string>& args);

}  // namespace rmsplit

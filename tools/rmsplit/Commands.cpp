/*
 * Holds the table that describes each command and the shared ways to report to the user. The usage
 * text is generated from the same entries that carry the functions to run, so a command added to
 * the table appears in the help without further work. The two error helpers print and hand back
 * the exit status, which lets a command finish with a single return statement.
 */
#include "tools/rmsplit/Commands.h"

namespace rmsplit {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order of entries is the order in the help. A Summary that runs over several lines carries
// its own six spaces after each newline, matching the indent PrintUsage gives the first line.
const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = {
        {"info", "FILE [--json]",
         "print the container model of a RealMedia or RealAudio file and what the splitter offers",
         RunInfo},
        {"dump",
         "FILE [--json] [--start SECONDS] [--stop SECONDS] [--rate R] [--type PIN=N]... [--data]",
         "run the splitter into recording sinks and print every call each sink receives", RunDump},
        {"play", "FILE [--start SECONDS] [--rate R] [--realtime [--for SECONDS] | --pause SECONDS]",
         "run the splitter into counting sinks; print the counts per pin, the wall time and\n"
         "      when the first sample came\n"
         "      --realtime: into sinks that present each sample at its time, as renderers on a\n"
         "      clock; --pause: paused that long, each sink holding its first sample, then\n"
         "      stopped; both also print the process's wakeups and CPU time meanwhile, and\n"
         "      --realtime how late the samples came; --for: a real-time run that long at most",
         RunPlay},
        {"extract", "FILE -o DIR",
         "write each pin's stream to DIR: AC-3 as .ac3, AAC as ADTS .aac, subtitles as their "
         "data, the rest in RMSF framing",
         RunExtract},
        {"check", "FILE [--json]",
         "walk every packet of a RealMedia file and say what is wrong with it: damaged ranges\n"
         "      and the streams that lost packets there, each data chunk's count and size, the\n"
         "      index against the packets, the properties and stream headers against the data;\n"
         "      the last line is the verdict. Exit status 0 healthy, 3 plays but something is\n"
         "      wrong, 1 cannot be opened or read",
         RunCheck},
        {"repair", "IN -o OUT [--force]",
         "write a copy of IN that every player can play whole and seek in: the whole packets\n"
         "      in one data chunk, counts, sizes, durations and rates recomputed, an index per\n"
         "      stream, everything else as it stands. Never writes over IN; an existing OUT, or\n"
         "      a healthy IN that has an index, only with --force; a copy past 4 GiB is refused",
         RunRepair},
        {"sample", "OUT.rm | OUT.ra",
         "write a sample RealMedia file (RV40, COOK, AAC, subtitles), or for a name ending in\n"
         "      .ra a RealAudio file (version 4, cook)",
         RunSample},
    };
    return commands;
}

// The caller picks the stream, so the same text can serve as requested output or as part of an
// error.
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: rmsplit COMMAND [ARGS]\n       rmsplit --help | --version\n\n");
    std::fprintf(out, "commands:\n");
    for (const Command& command : AllCommands()) {
        std::fprintf(out, "  %s %s\n      %s\n", command.Name, command.Synopsis, command.Summary);
    }
    std::fprintf(out,
                 "\nexit status: 0 on success, 1 when a file cannot be opened, played or written, "
                 "2 for a usage error,\n3 when check finds a file that plays but has something "
                 "wrong\n");
}

// Meant for `return UsageError(error);`, as RunDump does when parsing fails. The message needs no
// newline or program name, as both are added here.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "rmsplit: %s (see rmsplit --help)\n", message.c_str());
    return kExitUsage;
}

// Unlike a usage error this gives no hint to --help, because the arguments were understood and the
// work itself failed.
int Failure(const std::string& message) {
    std::fprintf(stderr, "rmsplit: %s\n", message.c_str());
    return kExitFailure;
}

}  // namespace rmsplit

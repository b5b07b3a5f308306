/*
 * Turns a command's argument list into a CommandOptions, in one pass from left to right.
 * ParseCommandOptions looks each dashed argument up in kOptions, masked by the caller's `allowed`
 * bits, then sets a flag through FlagOf or passes the option's value to ApplyValue, which checks
 * its form and range. Rules that span several arguments, such as a missing FILE or a stop before
 * the start, wait until the loop has ended, so the order of options doesn't matter. The first
 * error ends the parse and leaves `options` partly filled.
 */
#include "tools/rmsplit/CommandOptions.h"

#include "platform/ReferenceTime.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace rmsplit {

namespace {

struct OptionName {
    const char* Text;
    OptionSet Option;
    bool TakesValue;
};

// TakesValue decides the path an option takes: rows with false must have a bool in FlagOf, rows
// with true a case in ApplyValue.
constexpr OptionName kOptions[] = {
    {"--json", kOptionJson, false},   {"--start", kOptionStart, true},
    {"--stop", kOptionStop, true},    {"--rate", kOptionRate, true},
    {"--type", kOptionType, true},    {"--data", kOptionData, false},
    {"-o", kOptionOut, true},         {"--realtime", kOptionRealtime, false},
    {"--pause", kOptionPause, true},  {"--for", kOptionFor, true},
    {"--force", kOptionForce, false},
};

// strtod stops at the first character it can't use, so comparing `end` with the end of the string
// rejects "1.5s". errno is cleared first because strtod sets it on a range error but never resets
// it; isfinite turns away "inf" and "nan", which strtod accepts.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Digits only, so signs and spaces fail, and at most nine of them: 999999999 still fits a 32-bit
// long or int, which makes the later casts lossless.
bool ParseIndex(const std::string& text, unsigned long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9) {
        return false;
    }
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

// Seconds from the command line as 100-ns units; up to about 29 000 years, far beyond any file.
bool ParseSeconds(const std::string& text, REFERENCE_TIME& time) {
    double seconds = 0;
    // The upper bound keeps the product inside 64 bits: 9e11 s is 9e18 units, below the limit of
    // about 9.22e18. "1.5" becomes 15000000.
    if (!ParseNumber(text, seconds) || seconds < 0 || seconds > 9e11) {
        return false;
    }
    time = std::llround(seconds * kReferenceTimePerSecond);
    return true;
}

// Realtime is the fallback for whatever isn't named here, so a new flag without its own branch
// would silently switch on Realtime.
bool& FlagOf(OptionSet option, CommandOptions& options) {
    return option == kOptionJson    ? options.Json
           : option == kOptionData  ? options.Data
           : option == kOptionForce ? options.Force
                                    : options.Realtime;
}

// Messages here leave out the command and the option; the caller puts both in front.
bool ApplyValue(OptionSet option, const std::string& value, CommandOptions& options,
                std::string& error) {
    switch (option) {
        case kOptionStart:
        case kOptionStop: {
            REFERENCE_TIME time = 0;
            if (!ParseSeconds(value, time)) {
                error = "expected a number of seconds (0 or more), not '" + value + "'";
                return false;
            }
            (option == kOptionStart ? options.Run.Start : options.Run.Stop) = time;
            return true;
        }
        case kOptionPause:
        case kOptionFor: {
            REFERENCE_TIME time = 0;
            if (!ParseSeconds(value, time) || time == 0) {
                error = "expected a number of seconds above 0, not '" + value + "'";
                return false;
            }
            (option == kOptionPause ? options.Pause : options.For) = time;
            return true;
        }
        case kOptionRate: {
            double rate = 0;
            if (!ParseNumber(value, rate) || rate <= 0 || rate > 1e6) {
                error = "expected a rate above 0, not '" + value + "'";
                return false;
            }
            options.Run.Rate = rate;
            return true;
        }
        case kOptionType: {
            // Splits at the first '=', so "1=0" gives pin 1, type 0. In "1=2=3" the rest is "2=3",
            // which ParseIndex rejects. Whether the pin and type exist can't be known until the
            // file is open.
            const size_t equals = value.find('=');
            unsigned long pin = 0;
            unsigned long index = 0;
            if (equals == std::string::npos || !ParseIndex(value.substr(0, equals), pin) ||
                !ParseIndex(value.substr(equals + 1), index)) {
                error = "expected PIN=N with two numbers, not '" + value + "'";
                return false;
            }
            // Repeating --type for one pin replaces the earlier choice.
            options.Run.TypeIndex[static_cast<int>(pin)] = static_cast<ULONG>(index);
            return true;
        }
        case kOptionOut:
            if (value.empty()) {
                error = "-o needs a path";
                return false;
            }
            options.Out = value;
            return true;
        default:
            return true;
    }
}

}  // namespace

bool ParseCommandOptions(const std::string& command, const std::vector<std::string>& args,
                         unsigned allowed, CommandOptions& options, std::string& error) {
    bool pathSeen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as FILE. The empty one then fails the check after
        // the loop.
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            if (pathSeen) {
                error = command + ": more than one FILE";
                return false;
            }
            options.Path = arg;
            pathSeen = true;
            continue;
        }
        // Without '=' the position is npos and substr yields the whole argument. "--type=1=0"
        // splits into "--type" and "1=0", since only the first '=' separates.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionName* found = nullptr;
        for (const OptionName& option : kOptions) {
            if (name == option.Text && (allowed & option.Option)) {
                found = &option;
            }
        }
        if (!found || (!found->TakesValue && equals != std::string::npos)) {
            error = command + ": unknown option '" + arg + "'";
            return false;
        }
        if (!found->TakesValue) {
            FlagOf(found->Option, options) = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken even if it starts with a dash, so "--start -5" reaches
            // the range check instead of being looked up as an option.
            value = args[++i];
        } else {
            error = command + ": " + name + " needs a value";
            return false;
        }
        if (!ApplyValue(found->Option, value, options, error)) {
            error = command + ": " + name + ": " + error;
            return false;
        }
    }
    if (!pathSeen || options.Path.empty()) {
        error = command + ": FILE missing";
        return false;
    }
    // A command that accepts -o also requires it.
    if ((allowed & kOptionOut) && options.Out.empty()) {
        error = command + ": -o " + (command == "extract" ? "DIR" : "OUT") + " missing";
        return false;
    }
    // Compared only when both were given; equal times pass.
    if (options.Run.Start && options.Run.Stop && *options.Run.Stop < *options.Run.Start) {
        error = command + ": --stop comes before --start";
        return false;
    }
    return true;
}

}  // namespace rmsplit

/*
 * Redraws a single terminal line in place and writes nothing when the output is not a terminal.
 * Drawn records that the line is still open, so that exactly one newline ends it, from Done or
 * else from the destructor.
 */
#include "tools/rmsplit/ProgressBar.h"

#include <unistd.h>

namespace rmsplit {

namespace {

constexpr int kWidth = 40;

}  // namespace

ProgressBar::ProgressBar(std::FILE* out) : Out(out), Terminal(::isatty(::fileno(out)) == 1) {}

ProgressBar::~ProgressBar() {
    if (Drawn) {
        std::fputc('\n', Out);
    }
}

void ProgressBar::Show(double fraction, const std::string& label) {
    if (!Terminal) {
        return;
    }
    fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    // Rounds down: 0.999 fills 39 of 40 cells and shows 99%.
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    // The carriage return goes back to the line start, and the closing escape erases what a longer
    // earlier label left behind.
    std::fprintf(Out, "\r[%s] %3d%% %s\033[K", bar.c_str(), static_cast<int>(fraction * 100),
                 label.c_str());
    std::fflush(Out);
    Drawn = true;
}

void ProgressBar::Done(const std::string& label) {
    if (!Terminal) {
        return;
    }
    Show(1.0, label);
    std::fputc('\n', Out);
    Drawn = false;
}

}  // namespace rmsplit

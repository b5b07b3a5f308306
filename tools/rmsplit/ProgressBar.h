// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <cstdio>
#include <string>

namespace rmsplit {

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* out = stderr);
    ~ProgressBar();  // ends the line when one was drawn
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws the bar at `fraction` (clamped to 0..1) with `label` after it.
    void Show(double fraction, const std::string& label);
    // Draws it full and ends the line.
    void Done(const std::string& label);
    bool Visible() const { return Terminal; }

private:
    std::FILE* Out;
    bool Terminal = false;
    bool Drawn = false;
};

}  // namespace rmsplit

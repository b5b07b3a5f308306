// The lines `rmsplit dump` prints, one per call a sink received: JSON Lines with --json, a
// readable line otherwise.
#pragma once

#include "host/graph/GraphEvents.h"
#include "host/graph/SinkEvent.h"

#include <string>

namespace rmsplit {

struct DumpLineOptions {
    bool Json = false;
    bool Data = false;  // add each sample's bytes as hex
};

// One line (with its newline) for `event` received by the sink on output pin `pin`, named
// `pinName` (UTF-8; shown with the connect event).
std::string DumpLine(int pin, const std::string& pinName, const SinkEvent& event,
                     const DumpLineOptions& options);

// One line for an event the filter posted to the graph, with the filter's duration when it was
// printed (players read it again on EC_LENGTH_CHANGED).
std::string GraphEventLine(const GraphEvent& event, REFERENCE_TIME duration,
                           const DumpLineOptions& options);

}  // namespace rmsplit

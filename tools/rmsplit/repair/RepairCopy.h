// rmsplit repair: a copy of a RealMedia file that a strict reader plays whole and seeks in.
//
// The copy holds, in this order: the chunks before the input's first data chunk, each as it
// stands (the file header, the properties, the content description, every stream header with its
// name, MIME type and type-specific data, in their order, and any other chunk there); one data
// chunk with the packets the packet cursor finds, in file order, whole packets only (the bytes
// it skips, and the packets of streams no header declares, are left out), each byte for byte;
// an index chunk per stream that gets entries (IndexBuilder.h); and the chunks that followed the
// input's data, as they stand. Left out besides: the input's index chunks and data chunk headers,
// bytes that are no chunk, and chunks that the end of the file cuts. A chunk whose size field ran
// into the data is copied up to there, with that size.
//
// Recomputed from the packets (HeaderFigures): in the properties the largest and average bit
// rate and packet size, the packet count, the duration and the index and data offsets; in the
// header of each stream that has packets its largest and average bit rate and packet size and
// its duration; the data chunk's size and count (its next data offset 0). Every other byte of
// those chunks stays as it is.
//
// The data is read once: the packet cursor reads the packet headers and the packets are copied
// by position, in runs, by the system where it can (copy_file_range), so that memory does not
// grow with the file. A file with an index is first checked, headers only, and left alone when
// it is healthy.
#pragma once

#include "realmedia/container/RMFile.h"
#include "tools/rmsplit/repair/FileSurvey.h"
#include "tools/rmsplit/repair/RepairOutput.h"

#include <string>
#include <utility>
#include <vector>

namespace rmsplit {

struct RepairSettings {
    std::string InputName;  // for messages
    bool Force = false;     // write a copy of a healthy, indexed file too, and over an existing OUT
    std::function<void(LONGLONG position)> Progress;
};

enum class RepairResult {
    Written,
    Healthy,  // healthy and indexed: nothing written
    Failed,
};

struct RepairSummary {
    uint64_t Packets = 0;
    uint64_t DamagedRanges = 0;
    uint64_t DamagedBytes = 0;
    uint64_t UndeclaredPackets = 0;
    std::vector<std::pair<WORD, uint64_t>> IndexEntries;  // per stream
    std::vector<std::string> LeftOut;                     // what else the copy does not hold
    LONGLONG Size = 0;
    std::string Verdict;  // Healthy: what the check said
};

// The largest copy the format's 32-bit sizes and offsets can describe.
inline constexpr LONGLONG kLargestCopy = 0xFFFFFFFFLL;

// Repairs the RealMedia file `reader` reads (and `input` copies from) into `out`. On failure
// `error` is one line, and neither `out` nor the temporary file is left.
RepairResult RepairFile(IAsyncReader* reader, RepairInput& input, const std::string& out,
                        const RepairSettings& settings, RepairSummary& summary, std::string& error);

}  // namespace rmsplit

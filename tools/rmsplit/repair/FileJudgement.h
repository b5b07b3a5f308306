// What rmsplit check makes of a survey (FileSurvey.h): each field of the properties and the
// stream headers against the packets, what is wrong (faults) and what is only worth knowing
// (notes), and the verdict in one sentence.
//
// Faults are what sends a reader that trusts the file astray: damaged bytes in the data, a file
// cut short, bytes outside the data that are no chunk, a chunk that runs past the end of the file
// or into the data, packets of streams no header declares, counts, sizes, offsets and durations
// that the data does not bear out, a largest packet size below the largest packet, index entries
// that do not name a key frame of their stream where and when it is. Notes: bit rates and average
// packet sizes other than the data's (ffmpeg writes its encoder's rates there), a largest packet
// size above the largest packet, a stream or a whole file without an index, key frames no entry
// names, the few zero bytes ffmpeg writes after its data and the size field that counts them.
#pragma once

#include "tools/rmsplit/repair/FileSurvey.h"

#include <string>
#include <vector>

namespace rmsplit {

struct Finding {
    bool Fault = false;
    std::string Where;  // "data chunk 0", "the properties", "stream 1's header", "the index"
    std::string What;
};

enum class FieldVerdict { Right, Differs, Wrong };

// One field of a header against what the packets say.
struct FieldCheck {
    const char* Name = "";   // the JSON name: packetCount, durationMs, maxPacketSize, ...
    const char* Label = "";  // for text: "packet count", "duration (ms)", ...
    uint64_t Stated = 0;
    uint64_t Measured = 0;
    FieldVerdict Verdict = FieldVerdict::Right;
};

struct StreamFields {
    WORD Stream = 0;
    bool HasPackets = false;
    std::vector<FieldCheck> Fields;
};

struct FileJudgement {
    std::vector<Finding> Findings;            // faults and notes, in the order of the report
    std::vector<FieldCheck> Properties;       // empty without a properties chunk
    std::vector<StreamFields> StreamHeaders;  // one per stream header
    bool Healthy = false;                     // no fault
    // The stream a player seeks with (CRMFile::FindIndexStream) has an index chunk.
    bool Indexed = false;
    std::string Verdict;  // one sentence
};

FileJudgement JudgeFile(const CRMFile& file, const FileSurvey& survey);

// Durations agree within a second or 2 %, whichever is more: writers round, and the last
// packet's own length is a guess.
bool DurationsAgree(uint64_t stated, uint64_t measured);

}  // namespace rmsplit

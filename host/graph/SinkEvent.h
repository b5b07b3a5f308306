// What a sink's input pin received, one record per call, in the order the calls arrived. The
// records carry no wall-clock time, so whole sequences can be compared with ==.
#pragma once

#include "platform/MediaType.h"
#include "platform/platform.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum class SinkEventKind {
    Connect,      // the connection completed: MediaType
    Segment,      // NewSegment: Start, Stop, Rate
    Sample,       // Receive: the sample's properties and what the sink answered
    BeginFlush,   // BeginFlush
    EndFlush,     // EndFlush
    EndOfStream,  // EndOfStream
};

// What IMediaSample::GetTime answered: VFW_E_SAMPLE_TIME_NOT_SET (None), VFW_S_NO_STOP_TIME
// (StartOnly) or S_OK (StartStop).
enum class SampleTimes { None, StartOnly, StartStop };

// Flags of a sample, for building expected records.
enum SampleFlags : unsigned {
    NoFlags = 0,
    SyncPoint = 1,
    Discontinuity = 2,
    Preroll = 4,
};

struct SinkEvent {
    SinkEventKind Kind = SinkEventKind::Sample;
    // Connect: the connection media type.
    CMediaType MediaType;
    // Segment: start and stop. Sample: the times GetTime gave; Start is 0 unless Times is not
    // None, Stop is 0 unless Times is StartStop.
    REFERENCE_TIME Start = 0;
    REFERENCE_TIME Stop = 0;
    double Rate = 0.0;  // Segment only
    SampleTimes Times = SampleTimes::None;
    bool IsSyncPoint = false;
    bool IsDiscontinuity = false;
    bool IsPreroll = false;
    LONG Length = 0;          // the sample's actual data length
    std::vector<BYTE> Bytes;  // the data, when the sink records everything (SinkMode::RecordAll)
    std::string Md5;          // hex MD5 of the data, when the sink keeps digests (SinkMode::Digest)
    // What Receive returned: S_OK, S_FALSE for a sample refused in or released by a flush,
    // VFW_E_WRONG_STATE while the sink is stopped, or the failure the sink was told to give.
    HRESULT Result = S_OK;

    bool operator==(const SinkEvent&) const = default;

    static SinkEvent Connected(const AM_MEDIA_TYPE& mt);
    static SinkEvent NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    static SinkEvent FlushBegin();
    static SinkEvent FlushEnd();
    static SinkEvent Eos();
    // Expected samples as a RecordAll sink records them (Length = bytes.size()).
    static SinkEvent TimedSample(REFERENCE_TIME start, REFERENCE_TIME stop, std::vector<BYTE> bytes,
                                 unsigned flags = NoFlags);
    static SinkEvent StartOnlySample(REFERENCE_TIME start, std::vector<BYTE> bytes,
                                     unsigned flags = NoFlags);
    static SinkEvent UntimedSample(std::vector<BYTE> bytes, unsigned flags = NoFlags);
    // The same sample as a Digest sink records it: Bytes dropped, Md5 filled in.
    SinkEvent AsDigest() const;
};

// One readable line, e.g. "sample 0..400000 sync disc len=12 result=0x1".
std::string Describe(const SinkEvent& event);
void PrintTo(const SinkEvent& event, std::ostream* os);
void PrintTo(SinkEventKind kind, std::ostream* os);
const char* KindName(SinkEventKind kind);
// The kinds of a sequence, to compare its shape without the details.
std::vector<SinkEventKind> KindsOf(const std::vector<SinkEvent>& events);
// Only the events of one kind.
std::vector<SinkEvent> OfKind(const std::vector<SinkEvent>& events, SinkEventKind kind);
// A GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidText(const GUID& guid);

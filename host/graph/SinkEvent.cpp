/*
 * Builds the events a sink records, or a test expects, and turns them into one-line texts. The
 * factory functions fill in just the fields that belong to their kind, and Describe prints those
 * fields, so that lists of events can be compared and read. AsDigest swaps a sample's bytes for
 * their MD5, which keeps long recordings small. KindsOf and OfKind reduce a list while keeping its
 * order.
 */
#include "host/graph/SinkEvent.h"

#include "host/Md5.h"

#include <cstdio>
#include <utility>

namespace {

SinkEvent EventOf(SinkEventKind kind) {
    SinkEvent event;
    event.Kind = kind;
    return event;
}

// Shared by the three sample factories. `times` says which of start and stop count; the factories
// pass 0 for those that do not, and DescribeSample leaves them out.
SinkEvent SampleWith(SampleTimes times, REFERENCE_TIME start, REFERENCE_TIME stop,
                     std::vector<BYTE> bytes, unsigned flags) {
    SinkEvent event;
    event.Kind = SinkEventKind::Sample;
    event.Times = times;
    event.Start = start;
    event.Stop = stop;
    event.IsSyncPoint = (flags & SyncPoint) != 0;
    event.IsDiscontinuity = (flags & Discontinuity) != 0;
    event.IsPreroll = (flags & Preroll) != 0;
    // Length is taken before the bytes are moved away, as the vector's size cannot be relied on
    // afterwards. It is a field of its own so that it outlives the bytes in AsDigest.
    event.Length = static_cast<LONG>(bytes.size());
    event.Bytes = std::move(bytes);
    return event;
}

// No zero padding: S_FALSE gives 0x1 and E_FAIL gives 0x80004005. The longest text has 10
// characters, well within the buffer.
std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Optional parts appear only when they apply. A sync point from 0 to 400000 with three bytes reads
// "sample 0..400000 sync len=3 md5=" and the digest; with a start only, the times read "0..".
std::string DescribeSample(const SinkEvent& event) {
    std::string text = "sample";
    switch (event.Times) {
        case SampleTimes::None:
            text += " notime";
            break;
        case SampleTimes::StartOnly:
            text += " " + std::to_string(event.Start) + "..";
            break;
        case SampleTimes::StartStop:
            text += " " + std::to_string(event.Start) + ".." + std::to_string(event.Stop);
            break;
    }
    if (event.IsSyncPoint) {
        text += " sync";
    }
    if (event.IsDiscontinuity) {
        text += " disc";
    }
    if (event.IsPreroll) {
        text += " preroll";
    }
    text += " len=" + std::to_string(event.Length);
    // A sample that still has its bytes is digested here, and one from AsDigest brings its digest
    // along, so a sample with data reads the same in either form.
    if (!event.Bytes.empty()) {
        text += " md5=" + Md5Hex(event.Bytes.data(), event.Bytes.size());
    }
    if (!event.Md5.empty()) {
        text += " md5=" + event.Md5;
    }
    if (event.Result != S_OK) {
        text += " result=" + Hex32(static_cast<uint32_t>(event.Result));
    }
    return text;
}

}  // namespace

SinkEvent SinkEvent::Connected(const AM_MEDIA_TYPE& mt) {
    SinkEvent event = EventOf(SinkEventKind::Connect);
    // The CMediaType is built from the caller's structure, so the event has a media type of its
    // own to keep.
    event.MediaType = CMediaType(mt);
    return event;
}

SinkEvent SinkEvent::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    SinkEvent event = EventOf(SinkEventKind::Segment);
    event.Start = start;
    event.Stop = stop;
    event.Rate = rate;
    return event;
}

SinkEvent SinkEvent::FlushBegin() {
    return EventOf(SinkEventKind::BeginFlush);
}

SinkEvent SinkEvent::FlushEnd() {
    return EventOf(SinkEventKind::EndFlush);
}

SinkEvent SinkEvent::Eos() {
    return EventOf(SinkEventKind::EndOfStream);
}

SinkEvent SinkEvent::TimedSample(REFERENCE_TIME start, REFERENCE_TIME stop, std::vector<BYTE> bytes,
                                 unsigned flags) {
    return SampleWith(SampleTimes::StartStop, start, stop, std::move(bytes), flags);
}

SinkEvent SinkEvent::StartOnlySample(REFERENCE_TIME start, std::vector<BYTE> bytes,
                                     unsigned flags) {
    return SampleWith(SampleTimes::StartOnly, start, 0, std::move(bytes), flags);
}

SinkEvent SinkEvent::UntimedSample(std::vector<BYTE> bytes, unsigned flags) {
    return SampleWith(SampleTimes::None, 0, 0, std::move(bytes), flags);
}

SinkEvent SinkEvent::AsDigest() const {
    SinkEvent event = *this;
    if (event.Kind == SinkEventKind::Sample) {
        // The digest is computed from this object's bytes; only the copy loses them, and its
        // Length still gives the original size.
        event.Md5 = Md5Hex(Bytes.data(), Bytes.size());
        event.Bytes.clear();
    }
    return event;
}

const char* KindName(SinkEventKind kind) {
    switch (kind) {
        case SinkEventKind::Connect:
            return "connect";
        case SinkEventKind::Segment:
            return "segment";
        case SinkEventKind::Sample:
            return "sample";
        case SinkEventKind::BeginFlush:
            return "flush_begin";
        case SinkEventKind::EndFlush:
            return "flush_end";
        case SinkEventKind::EndOfStream:
            return "eos";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind lacks a name.
    return "?";
}

std::string GuidText(const GUID& guid) {
    // The text takes 38 characters, made up of 32 digits, 4 hyphens and 2 braces, so with the
    // terminating null it needs 39 of the 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

std::string Describe(const SinkEvent& event) {
    switch (event.Kind) {
        case SinkEventKind::Connect:
            return "connect " + GuidText(event.MediaType.majortype) + " " +
                   GuidText(event.MediaType.subtype) + " " + GuidText(event.MediaType.formattype) +
                   " format=" + std::to_string(event.MediaType.cbFormat);
        case SinkEventKind::Segment:
            return "segment " + std::to_string(event.Start) + ".." + std::to_string(event.Stop) +
                   " rate=" + std::to_string(event.Rate);
        case SinkEventKind::Sample:
            return DescribeSample(event);
        // Flushes and the end of the stream carry no further data, so their name is the whole
        // text.
        default:
            return KindName(event.Kind);
    }
}

// GoogleTest looks for a function of this name and signature beside the type to print values in
// failed assertions.
void PrintTo(const SinkEvent& event, std::ostream* os) {
    *os << Describe(event);
}

void PrintTo(SinkEventKind kind, std::ostream* os) {
    *os << KindName(kind);
}

std::vector<SinkEventKind> KindsOf(const std::vector<SinkEvent>& events) {
    std::vector<SinkEventKind> kinds;
    kinds.reserve(events.size());
    for (const SinkEvent& event : events) {
        kinds.push_back(event.Kind);
    }
    return kinds;
}

// Returns copies, bytes included, so the result does not depend on the list it came from.
std::vector<SinkEvent> OfKind(const std::vector<SinkEvent>& events, SinkEventKind kind) {
    std::vector<SinkEvent> chosen;
    for (const SinkEvent& event : events) {
        if (event.Kind == kind) {
            chosen.push_back(event);
        }
    }
    return chosen;
}

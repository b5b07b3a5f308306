/*
 * Formats recorded events as single lines, either as text or as one JSON object each. DumpLine
 * handles what a sink received and GraphEventLine what the graph received; both choose the form by
 * options.Json. Nothing is printed or kept between calls: each result ends in its newline, and the
 * caller writes it out unchanged. The two forms of a sink event are built by separate switches
 * over its kind, so a new kind or field has to be added to both.
 */
#include "tools/rmsplit/DumpEvents.h"

#include <cstdio>

#include "host/Md5.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/JsonWriter.h"
#include "tools/rmsplit/MediaTypeReport.h"
#include "tools/rmsplit/TextFormat.h"

namespace rmsplit {

namespace {

// A RecordAll sink keeps the bytes, a Digest sink only their MD5.
std::string SampleMd5(const SinkEvent& event) {
    // An empty Md5 is the sign that the hash must be computed from Bytes.
    return event.Md5.empty() ? Md5Hex(event.Bytes.data(), event.Bytes.size()) : event.Md5;
}

// Writes null for an absent time instead of dropping the key, so each sample object has both
// "start" and "stop", and a missing time can't be mistaken for time 0.
void JsonTime(JsonWriter& j, const char* key, bool present, REFERENCE_TIME time) {
    j.Key(key);
    if (present) {
        j.Int(time);
    } else {
        j.Null();
    }
}

// "pin" comes first for each kind; "event" tells a reader which further keys to expect. The pin's
// name appears only in the connect line, so later lines are matched to it by number.
std::string JsonLine(int pin, const std::string& pinName, const SinkEvent& event,
                     const DumpLineOptions& options) {
    JsonWriter j;
    j.BeginObject();
    j.Key("pin").Int(pin);
    switch (event.Kind) {
        case SinkEventKind::Connect: {
            const AM_MEDIA_TYPE& mt = event.MediaType;
            j.Key("name").Utf8(pinName);
            j.Key("event").String("connect");
            j.Key("major").String(GuidText(mt.majortype));
            j.Key("subtype").String(GuidText(mt.subtype));
            j.Key("format").String(GuidText(mt.formattype));
            j.Key("format_size").Int(mt.cbFormat);
            j.Key("format_data").String(FormatHex(mt));
            break;
        }
        case SinkEventKind::Segment:
            j.Key("event").String("segment");
            j.Key("start").Int(event.Start);
            j.Key("stop").Int(event.Stop);
            j.Key("rate").Double(event.Rate);
            break;
        case SinkEventKind::Sample:
            j.Key("event").String("sample");
            // A start is known for both StartOnly and StartStop, a stop only for StartStop. A
            // sample with just a start of 400000 gives "start" 400000 and "stop" null.
            JsonTime(j, "start", event.Times != SampleTimes::None, event.Start);
            JsonTime(j, "stop", event.Times == SampleTimes::StartStop, event.Stop);
            j.Key("sync").Bool(event.IsSyncPoint);
            j.Key("discontinuity").Bool(event.IsDiscontinuity);
            j.Key("preroll").Bool(event.IsPreroll);
            j.Key("size").Int(event.Length);
            j.Key("md5").String(SampleMd5(event));
            // The bytes are there only if the sink recorded them; RunDump sets the sink's mode and
            // this option from the same flag.
            if (options.Data) {
                j.Key("data").String(HexBytes(event.Bytes.data(), event.Bytes.size()));
            }
            // Written only when the result differs from S_OK, so a success code such as S_FALSE
            // shows up too.
            if (event.Result != S_OK) {
                j.Key("result").String(HResultName(event.Result));
            }
            break;
        case SinkEventKind::BeginFlush:
            j.Key("event").String("flush_begin");
            break;
        case SinkEventKind::EndFlush:
            j.Key("event").String("flush_end");
            break;
        case SinkEventKind::EndOfStream:
            j.Key("event").String("eos");
            break;
    }
    j.EndObject();
    return j.Text() + "\n";
}

// Only what applies is written: times 0 to 400000 on a sync point of 512 bytes start the text with
// "sample 0..400000 sync size 512 md5 ". A missing stop leaves the dots open, as in "400000..".
std::string SampleText(const SinkEvent& event, const DumpLineOptions& options) {
    std::string text = "sample ";
    switch (event.Times) {
        case SampleTimes::None:
            text += "no time";
            break;
        case SampleTimes::StartOnly:
            text += std::to_string(event.Start) + "..";
            break;
        case SampleTimes::StartStop:
            text += std::to_string(event.Start) + ".." + std::to_string(event.Stop);
            break;
    }
    text += event.IsSyncPoint ? " sync" : "";
    text += event.IsDiscontinuity ? " discontinuity" : "";
    text += event.IsPreroll ? " preroll" : "";
    text += " size " + std::to_string(event.Length) + " md5 " + SampleMd5(event);
    if (event.Result != S_OK) {
        text += " refused " + HResultName(event.Result);
    }
    if (options.Data) {
        text += " data " + HexBytes(event.Bytes.data(), event.Bytes.size());
    }
    return text;
}

std::string TextLine(int pin, const std::string& pinName, const SinkEvent& event,
                     const DumpLineOptions& options) {
    std::string text = "pin " + std::to_string(pin) + " ";
    switch (event.Kind) {
        case SinkEventKind::Connect: {
            text += "connect \"" + LineSafe(pinName) + "\": " + MediaTypeLine(event.MediaType);
            const std::string hex = FormatHex(event.MediaType);
            // With no format bytes the line ends after the media type, without a dangling colon.
            if (!hex.empty()) {
                text += ": " + hex;
            }
            break;
        }
        case SinkEventKind::Segment:
            text += "segment " + std::to_string(event.Start) + ".." + std::to_string(event.Stop) +
                    " rate " + DecimalText(event.Rate);
            break;
        case SinkEventKind::Sample:
            text += SampleText(event, options);
            break;
        case SinkEventKind::BeginFlush:
            text += "flush begin";
            break;
        case SinkEventKind::EndFlush:
            text += "flush end";
            break;
        case SinkEventKind::EndOfStream:
            text += "end of stream";
            break;
    }
    return text + "\n";
}

// The one event the filter posts by its name, any other by its number.
std::string GraphEventName(LONG code) {
    if (code == EC_LENGTH_CHANGED) {
        return "EC_LENGTH_CHANGED";
    }
    // Room for "0x", eight hex digits and the terminator, 11 characters in all. The cast makes a
    // negative code print as its 32-bit pattern; code 1 gives "0x1".
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(code));
    return text;
}

}  // namespace

// `duration` isn't part of the event. RunDump's printer asks the session for it when the line is
// made, so it can be newer than the moment the event was posted.
std::string GraphEventLine(const GraphEvent& event, REFERENCE_TIME duration,
                           const DumpLineOptions& options) {
    if (!options.Json) {
        return "graph event " + GraphEventName(event.Code) + " " + std::to_string(event.Param1) +
               " " + std::to_string(event.Param2) + " duration " + std::to_string(duration) + "\n";
    }
    JsonWriter j;
    j.BeginObject();
    j.Key("event").String("graph");
    j.Key("code").String(GraphEventName(event.Code));
    j.Key("param1").Int(event.Param1);
    j.Key("param2").Int(event.Param2);
    j.Key("duration").Int(duration);
    j.EndObject();
    return j.Text() + "\n";
}

std::string DumpLine(int pin, const std::string& pinName, const SinkEvent& event,
                     const DumpLineOptions& options) {
    return options.Json ? JsonLine(pin, pinName, event, options)
                        : TextLine(pin, pinName, event, options);
}

}  // namespace rmsplit

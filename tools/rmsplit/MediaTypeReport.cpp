/*
 * Describes a media type twice from the same fields, as a line for the text report and as members
 * for the JSON report, with FormatHex serving both.
 */
#include "tools/rmsplit/MediaTypeReport.h"

#include "host/graph/SinkEvent.h"
#include "tools/rmsplit/TextFormat.h"

namespace rmsplit {

std::string MediaTypeLine(const AM_MEDIA_TYPE& mt) {
    std::string line =
        GuidLabel(mt.majortype) + " " + GuidLabel(mt.subtype) + " " + GuidLabel(mt.formattype);
    line += mt.bFixedSizeSamples ? ", fixed-size samples of " : ", variable-size samples, size ";
    line += std::to_string(mt.lSampleSize) + " bytes";
    line += mt.bTemporalCompression ? ", temporally compressed" : ", not temporally compressed";
    line += ", format " + std::to_string(mt.cbFormat) + " bytes";
    return line;
}

std::string FormatHex(const AM_MEDIA_TYPE& mt) {
    // Decided by the pointer, not by cbFormat, so a null block is never read.
    return mt.pbFormat ? HexBytes(mt.pbFormat, mt.cbFormat) : std::string();
}

// The caller must have an object open, and closes it.
void MediaTypeJson(JsonWriter& j, const AM_MEDIA_TYPE& mt) {
    j.Key("major").String(GuidText(mt.majortype));
    j.Key("subtype").String(GuidText(mt.subtype));
    j.Key("format").String(GuidText(mt.formattype));
    // BOOL is an integer in which any nonzero value means true.
    j.Key("fixedSizeSamples").Bool(mt.bFixedSizeSamples != FALSE);
    j.Key("temporalCompression").Bool(mt.bTemporalCompression != FALSE);
    j.Key("sampleSize").Int(mt.lSampleSize);
    j.Key("formatSize").Int(mt.cbFormat);
    j.Key("formatData").String(FormatHex(mt));
}

}  // namespace rmsplit

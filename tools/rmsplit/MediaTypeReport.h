// How rmsplit shows a media type: one readable line, and JSON members.
#pragma once

#include "platform/platform.h"
#include "tools/rmsplit/JsonWriter.h"

#include <string>

namespace rmsplit {

// "MEDIATYPE_Video RV40 FORMAT_VideoInfo2, fixed-size samples of 16384 bytes, not temporally
// compressed, format 146 bytes".
std::string MediaTypeLine(const AM_MEDIA_TYPE& mt);
// The format block as upper-case hex, empty when there is none.
std::string FormatHex(const AM_MEDIA_TYPE& mt);
// Members of an object describing the type, as `info --json` lists them: major, subtype,
// format, fixedSizeSamples, temporalCompression, sampleSize, formatSize, formatData.
void MediaTypeJson(JsonWriter& j, const AM_MEDIA_TYPE& mt);

}  // namespace rmsplit

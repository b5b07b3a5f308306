// The media types a RealMedia stream or subtitle track is offered in, with their format blocks,
// and the names of the pins that offer them. Pure functions over the container's records.
#pragma once

#include "platform/MediaType.h"
#include "platform/platform.h"
#include "realmedia/container/RMRecords.h"

#include <string>
#include <string_view>
#include <vector>

// {XXXXXXXX-0000-0010-8000-00AA00389B71} with a four-character code (first character in the
// lowest byte) or a wave format tag as its first member.
GUID FourCCSubtype(DWORD fourCC);
GUID WaveFormatTagSubtype(WORD tag);

inline constexpr WORD kAc3FormatTag = 0x2000;
inline constexpr WORD kRawAacFormatTag = 0x00FF;

// The types a stream is offered in, the preferred first: for RealVideo the VIDEOINFOHEADER2 type
// (only when a coded picture size was probed) then the VIDEOINFOHEADER type; for RealAudio the
// AC-3 or raw AAC type where the codec has one, then the RealAudio type. Empty for a stream that
// cannot be described: another MIME type, an unknown codec, a RealAudio header version other than
// 4 and 5, a RealVideo or RealAudio header whose fields lie beyond the type-specific data, or a
// format block that cannot be allocated.
std::vector<CMediaType> BuildStreamMediaTypes(const RMStreamHeader& stream);

// The one type of a subtitle track: MEDIATYPE_Text, no subtype, no format.
CMediaType BuildSubtitleMediaType();

// "Output 2 (Audio)" for stream 2 named Audio; "Output 2" without a name. The name is read as
// FileTextToWide (FileText.h) reads the file's text.
std::wstring OutputPinName(WORD streamNumber, std::string_view streamName);
// "Subtitle 0 (abc)" in the same way.
std::wstring SubtitlePinName(unsigned index, std::string_view trackName);

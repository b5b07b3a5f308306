// The media types the pin harnesses connect an output pin with, by the script's type choice
// (taken modulo the count). The format block is the script's, whatever the subtype.
#pragma once

#include "platform/platform.h"

namespace rmfuzz {

// RealVideo: every choice takes the reassembly branch.
inline constexpr char kVideoFourCCs[][5] = {"RV10", "RV20", "RV30", "RV40", "RV41"};

// Audio: the AC-3 swap, the AAC split under its three subtypes, and two that pass unchanged.
enum class AudioChoice : BYTE { Ac3Tag, RaacFourCC, RacpFourCC, RawAacTag, DnetFourCC, CookFourCC };
inline constexpr BYTE kAudioChoices = 6;

}  // namespace rmfuzz

// The byte signatures that start the two Real formats the splitter opens, and which of them a
// source starts with.
#pragma once

#include "platform/platform.h"

inline constexpr char kRealMediaFileSignature[] = ".RMF";
inline constexpr char kRealAudioFileSignature[] = ".ra\xFD";

enum class RealFileKind { Other, RealMedia, RealAudio };

// Reads the first four bytes of `reader`: Other when they cannot all be read or match neither
// signature.
RealFileKind SniffRealFile(IAsyncReader* reader);

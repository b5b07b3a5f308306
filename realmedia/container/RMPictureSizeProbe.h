// The RealVideo picture-size probe: finds the size at which RV40 and RV41 streams are really
// coded, from the first key frame of each stream in a data chunk.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

class CRMFile;

// Reads the packets of the last data chunk through the packet cursor. For every RV40/RV41 stream
// among the first `streamCount` records, sets PictureWidth and PictureHeight to the coded size of
// its first key frame there when that differs from the header's size, else to 0. Leaves the
// position where it found it and touches nothing else. The packets are read once for all the
// streams, up to the last key frame needed or the end of the chunk's packets.
void ProbePictureSizes(CRMFile& file, size_t streamCount = SIZE_MAX);

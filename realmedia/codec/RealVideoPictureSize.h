// The picture size coded in a RealVideo frame: where a packet payload's frame bytes lie, and the
// width and height at the start of an RV40 or RV41 frame. Pure functions over bytes; nothing is
// read outside the bytes given.
#pragma once

#include "platform/platform.h"

#include <cstddef>

// Where the first frame bytes of a RealVideo packet payload lie. False when the sub-packet header
// does not fit in the payload or no frame bytes follow it.
[[nodiscard]] bool LocateFrameData(const BYTE* payload, size_t size, size_t& offset, size_t& count);

// The picture size coded at the start of an RV40 or RV41 frame (`fourCC` as RealVideoFourCC
// gives it). False for other codes and when the frame ends before the size fields do.
[[nodiscard]] bool ReadCodedPictureSize(DWORD fourCC, const BYTE* frame, size_t size, DWORD& width,
                                        DWORD& height);

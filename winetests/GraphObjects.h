// Small helpers over the objects of a DirectShow graph: finding a free pin, naming filters and
// pins, releasing what a media type holds.
#pragma once

#include "tests/support/ComRef.h"

#include <string>

// The first pin of `filter` in the given direction that is not connected yet.
ComRef<IPin> FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction);
// The pin's name; "?" when it cannot be asked.
std::string PinName(IPin* pin);
// The name the graph gave the filter; "?" when it cannot be asked.
std::string FilterName(IBaseFilter* filter);
// "filter name:pin name".
std::string PinPath(IPin* pin);
// Frees the format block and the interface an AM_MEDIA_TYPE holds.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);

// The class identifier the RealMedia splitter is built with. The module's INI file may register
// the filter under another one; this is the built-in default.
#pragma once

#include "platform/platform.h"

// {A3C2F7B4-6E1D-4F58-9B2A-7D4E5C3B1A60}
extern const CLSID CLSID_RealMediaSplitter;

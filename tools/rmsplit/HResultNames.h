// Names of the result codes rmsplit reports, so that a message says "E_FAIL", not a number.
#pragma once

#include "platform/platform.h"

#include <string>

namespace rmsplit {

// The symbolic name of `hr` ("S_OK", "E_FAIL", ...), or its value as 0xXXXXXXXX.
std::string HResultName(HRESULT hr);

}  // namespace rmsplit

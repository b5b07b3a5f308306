// Reading the string values of a filter's property bag (its moniker's FriendlyName, CLSID) for
// the Wine test programs.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>

// The value `name` as UTF-8, or "?" when the bag has no string value under it.
std::string BagString(IPropertyBag* bag, const wchar_t* name);

// Creation of the native filter mappers (CoCreateInstance's only classes). Each returns a new
// object with one reference, or null when out of memory.
#pragma once
#include "platform/System.h"

namespace native_system {

IUnknown* NewFilterMapper2();
IUnknown* NewFilterMapper();

}  // namespace native_system

// The Windows system services a COM server module uses, under their Windows names on both builds:
// the registry (HKEY_CLASSES_ROOT), the profile (INI) reading functions, the module's own path and
// file status, the DLL entry point's names, the COM runtime calls of registration, and the
// filter-mapper interfaces IFilterMapper2 and IFilterMapper. On Windows these are the system's
// own; elsewhere an in-memory registry and filter mapper of ours stand in for them.
#pragma once
#include "platform/platform.h"

#ifdef _WIN32
#include <winreg.h>
#include <olectl.h>
#else
#include "platform/native/filtermapper.h"
#include "platform/native/system.h"
#endif

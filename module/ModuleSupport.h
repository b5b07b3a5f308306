// Module support of a COM server: class lookup, the unload check, the load and unload steps, and
// the module's own path. The class table is the caller's; these functions keep only the module
// handle recorded at load.
#pragma once
#include "module/FactoryTemplate.h"
#include "platform/System.h"

#include <span>
#include <string>

// A new class factory for the entry whose class identifier is rclsid, with one reference.
// E_POINTER for a null ppv, E_NOINTERFACE unless riid is IUnknown or IClassFactory,
// CLASS_E_CLASSNOTAVAILABLE for an identifier not in the table, E_OUTOFMEMORY.
HRESULT ModuleGetClassObject(std::span<const CFactoryTemplate> templates, REFCLSID rclsid,
                             REFIID riid, void** ppv);

// S_OK when no server lock is held and no object of the module is alive, else S_FALSE.
HRESULT ModuleCanUnloadNow();

// Load: records the module handle, then calls every entry's initialisation function with TRUE.
void ModuleProcessAttach(HINSTANCE hInstance, std::span<const CFactoryTemplate> templates);
// Unload: every entry's initialisation function again, with FALSE.
void ModuleProcessDetach(std::span<const CFactoryTemplate> templates);

// The handle recorded at load (null before).
HINSTANCE ModuleInstance();

// The module's full path, whatever its length; empty when the loader cannot say.
std::string ModuleFileNameA(HMODULE hModule);
std::wstring ModuleFileNameW(HMODULE hModule);

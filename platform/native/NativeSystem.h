// Test hooks of the native system services: the in-memory registry's state and faults, and which
// filter mappers the native COM runtime can create. Native build only; tests include it directly.
#pragma once
#include "platform/System.h"

#include <map>
#include <string>
#include <vector>

namespace native_system {

struct RegistryValue {
    DWORD Type = REG_NONE;
    std::vector<BYTE> Data;
    bool operator==(const RegistryValue&) const = default;
};

// Every key of HKEY_CLASSES_ROOT by its full path ("CLSID\{...}\InprocServer32"), with its values
// by name ("" is the default value). Paths and names keep the case they were created with (the
// registry itself compares them without case); a key without values maps to an empty map.
using RegistrySnapshot = std::map<std::wstring, std::map<std::wstring, RegistryValue>>;

// Empties the registry, clears the injected faults and makes both filter mappers available again.
void ResetRegistry();
RegistrySnapshot SnapshotRegistry();

// Writes (key creation, value setting, deletion) at or below the key path fail with
// ERROR_ACCESS_DENIED until the next ResetRegistry; reads still work.
void DenyRegistryWrites(const std::wstring& keyPath);

// Whether CoCreateInstance can create CLSID_FilterMapper2 and CLSID_FilterMapper (both by default);
// a refused one answers REGDB_E_CLASSNOTREG.
void SetFilterMappersAvailable(bool mapper2, bool mapper);

// The string a REG_SZ value holds (without its terminator), or an empty string for other types.
std::wstring StringOf(const RegistryValue& value);

}  // namespace native_system

// COM server and filter-mapper registration of a class table.
#pragma once
#include "module/FactoryTemplate.h"
#include "platform/System.h"

#include <span>

// Registering: for every entry the key CLSID\{id} (default value: the entry's name) with
// InprocServer32 (default value: the module's full path, ThreadingModel "Both"); then every entry
// with a setup record is unregistered from and registered with the system filter mapper
// (IFilterMapper2, else IFilterMapper) in the default filter category.
// Unregistering: every entry with a setup record leaves the filter mapper, then every CLSID\{id}
// key is deleted with its sub-keys. Entries that are not registered are no error.
// Returns the first failure; on registering, a failed COM server key stops before the mapper.
HRESULT RegisterModuleServers(std::span<const CFactoryTemplate> templates, HMODULE hModule,
                              BOOL bRegister);

// Filter-mapper registration of one setup record alone (bRegister FALSE: unregistration).
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& setup, BOOL bRegister);

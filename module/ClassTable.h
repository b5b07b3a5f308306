// The module's class table: the RealMedia splitter, its setup record and pins, and the
// configuration that may change them at load.
#pragma once
#include "module/FactoryTemplate.h"

#include <span>
#include <string>

// The table the entry points serve; its entry is changed in place by the configuration.
extern CFactoryTemplate g_Templates[];
extern const int g_cTemplates;
std::span<CFactoryTemplate> ClassTable();

// The entry as built, before any configuration.
const CFactoryTemplate& BuiltInTemplate();

// The entry's initialisation function: reads the INI file beside the module (ConfigurationPath of
// the module's path) into the entry. Both arguments are ignored.
void ReadModuleConfiguration(BOOL bLoading, const CLSID* rclsid);
// The same with the INI file named.
void ConfigureClassTable(const std::string& iniPath);

// COM server and filter-mapper registration of the table for this module.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);

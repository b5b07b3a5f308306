// The optional INI file beside the module, section "Filter": the registered name, class
// identifier and merit of a class table entry, and whether it is entered in the filter mapper.
#pragma once
#include "module/FactoryTemplate.h"

#include <string>
#include <string_view>

// Where the configured values live once read. The entry is pointed into it, so it must outlive
// every use of the entry (module-wide storage does).
struct ModuleConfiguration {
    WCHAR Name[260];
    CLSID ClsID;
    AMOVIESETUP_FILTER Setup;
};

// The module's drive, directory and base name with ".ini" in place of its extension.
std::string ConfigurationPath(std::string_view modulePath);

// Reads the file at iniPath into the storage and points the entry at it; the entry's current
// values are the defaults. No file: the entry is left as it is. Nothing is reported: a "Guid"
// that is not a valid class identifier keeps the current one.
void ApplyConfiguration(CFactoryTemplate& entry, ModuleConfiguration& storage,
                        const std::string& iniPath);

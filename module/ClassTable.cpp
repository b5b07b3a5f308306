/*
 * Holds the module's class table, whose single entry describes the splitter, together with the
 * setup data used to register it. The entry names ReadModuleConfiguration as its init routine,
 * which finds the configuration path from the module's own path and applies it to the table.
 * Registration and other callers reach the table through ClassTable().
 */
#include "module/ClassTable.h"

#include "module/Configuration.h"
#include "module/ModuleSupport.h"
#include "module/ServerRegistration.h"
#include "realmedia/splitter/RMSplitter.h"
#include "realmedia/splitter/RMSplitterGuids.h"

#include <iterator>

namespace {

constexpr const WCHAR* kFilterName = L"Tessavel RealMedia Splitter";

// The pin records name the pins through non-const pointers; the names are never written.
WCHAR g_InputPinName[] = L"Input";
WCHAR g_OutputPinName[] = L"Output";

const AMOVIESETUP_MEDIATYPE g_InputPinTypes[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_NULL}};

// The TRUE marks the second pin as the output. It registers no media types, hence the zero count
// and null list.
const AMOVIESETUP_PIN g_Pins[] = {
    {g_InputPinName, FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr,
     static_cast<UINT>(std::size(g_InputPinTypes)), g_InputPinTypes},
    {g_OutputPinName, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 0, nullptr},
};

const AMOVIESETUP_FILTER g_Setup = {&CLSID_RealMediaSplitter, kFilterName, MERIT_NORMAL,
                                    static_cast<UINT>(std::size(g_Pins)), g_Pins};

constexpr CFactoryTemplate g_BuiltIn = {kFilterName, &CLSID_RealMediaSplitter,
                                        CRMSplitter::CreateInstance, ReadModuleConfiguration,
                                        &g_Setup};

ModuleConfiguration g_Configuration = {};

}  // namespace

// A writable copy: configuration changes this entry, while g_BuiltIn keeps the values that
// BuiltInTemplate() returns.
CFactoryTemplate g_Templates[] = {g_BuiltIn};
const int g_cTemplates = static_cast<int>(std::size(g_Templates));

std::span<CFactoryTemplate> ClassTable() {
    return {g_Templates, static_cast<size_t>(g_cTemplates)};
}

const CFactoryTemplate& BuiltInTemplate() {
    return g_BuiltIn;
}

void ConfigureClassTable(const std::string& iniPath) {
    ApplyConfiguration(g_Templates[0], g_Configuration, iniPath);
}

void ReadModuleConfiguration(BOOL, const CLSID*) {
    const std::string modulePath = ModuleFileNameA(ModuleInstance());
    // Without a module path there is nowhere to look, and the table stays as it was.
    if (!modulePath.empty()) {
        ConfigureClassTable(ConfigurationPath(modulePath));
    }
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    return RegisterModuleServers(ClassTable(), ModuleInstance(), bRegister);
}

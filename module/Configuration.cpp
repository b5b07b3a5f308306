/*
 * Overrides a class table entry with values from an INI file, kept in storage the caller owns. The
 * entry's current values serve as defaults, the results land in the storage, and the entry's
 * pointers are then turned to it. The setup record comes last and shares the name and identifier
 * already read, so the filter mapper and the COM keys are given the same ones.
 */
#include "module/Configuration.h"

#include "platform/System.h"
#include "platform/Text.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kSection = "Filter";
constexpr DWORD kNameBufferSize = 260;
// 36 characters of a class identifier and two more, so that a longer value stays invalid.
constexpr DWORD kGuidBufferSize = 39;

void ReadName(CFactoryTemplate& entry, ModuleConfiguration& storage, const std::string& iniPath) {
    // Copied out before the storage is written, because on a second pass m_Name may already point
    // at storage.Name.
    const std::string current = WideToAnsi(entry.m_Name != nullptr ? entry.m_Name : L"");
    char name[kNameBufferSize] = {};
    GetPrivateProfileStringA(kSection, "Name", current.c_str(), name, kNameBufferSize,
                             iniPath.c_str());
    const std::wstring wide = AnsiToWide(name);
    const size_t length = std::min<size_t>(wide.size(), std::size(storage.Name) - 1);
    std::copy_n(wide.begin(), length, storage.Name);
    storage.Name[length] = 0;
}

void ReadClassID(CFactoryTemplate& entry, ModuleConfiguration& storage,
                 const std::string& iniPath) {
    storage.ClsID = *entry.m_ClsID;
    WCHAR text[kGuidBufferSize] = {};
    GetPrivateProfileStringW(L"Filter", L"Guid", L"", text, kGuidBufferSize,
                             AnsiToWide(iniPath).c_str());
    if (text[0] == 0) {
        return;
    }
    // The file gives the identifier without braces, which CLSIDFromString requires: 36 characters
    // become 38. A value that already has braces ends up with two pairs and is refused.
    const std::wstring braced = L"{" + std::wstring(text) + L"}";
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromString(braced.c_str(), &clsid))) {
        storage.ClsID = clsid;
    }
}

void ReadSetup(CFactoryTemplate& entry, ModuleConfiguration& storage, const std::string& iniPath) {
    if (entry.m_pAMovieSetup_Filter == nullptr) {
        return;
    }
    // A copy, since the entry may already point at storage.Setup, which is overwritten below.
    const AMOVIESETUP_FILTER current = *entry.m_pAMovieSetup_Filter;
    const auto merit = static_cast<INT>(current.dwMerit);
    // Without an AMFILTER key the current merit is the value tested, so a nonzero merit keeps the
    // record.
    if (GetPrivateProfileIntA(kSection, "AMFILTER", merit, iniPath.c_str()) == 0) {
        entry.m_pAMovieSetup_Filter = nullptr;
        return;
    }
    storage.Setup.clsID = &storage.ClsID;
    storage.Setup.strName = storage.Name;
    storage.Setup.dwMerit = GetPrivateProfileIntA(kSection, "Merit", merit, iniPath.c_str());
    storage.Setup.nPins = current.nPins;
    storage.Setup.lpPin = current.lpPin;
    entry.m_pAMovieSetup_Filter = &storage.Setup;
}

}  // namespace

std::string ConfigurationPath(std::string_view modulePath) {
    // Drive and directory run to the last separator; the extension starts at the last dot of the
    // file name.
    const size_t separator = modulePath.find_last_of("\\/");
    const size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    size_t nameEnd = modulePath.rfind('.');
    // A dot before the file name belongs to a directory: in C:\my.dir\splitter the dot is at 5 and
    // the name starts at 10, so .ini follows the whole path.
    if (nameEnd == std::string_view::npos || nameEnd < nameStart) {
        nameEnd = modulePath.size();
    }
    return std::string(modulePath.substr(0, nameEnd)) + ".ini";
}

void ApplyConfiguration(CFactoryTemplate& entry, ModuleConfiguration& storage,
                        const std::string& iniPath) {
    if (GetFileAttributesA(iniPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    ReadName(entry, storage, iniPath);
    ReadClassID(entry, storage, iniPath);
    entry.m_Name = storage.Name;
    entry.m_ClsID = &storage.ClsID;
    ReadSetup(entry, storage, iniPath);
}

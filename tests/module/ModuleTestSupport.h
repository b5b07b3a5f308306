// Shared by the module tests: the registry paths registration writes, readers over the registry
// functions, INI files in a temporary folder, and a fixture that starts from an empty registry and
// the built-in class table.
#pragma once
#include "module/ClassTable.h"
#include "platform/native/NativeSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace module_test {

inline const std::wstring kSignatureParent = L"Media Type\\{E436EB83-524F-11CE-9F53-0020AF0BA770}";
inline const std::wstring kSignatureKey =
    kSignatureParent + L"\\{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}";
inline const std::wstring kNullMajorSignatureKey =
    L"Media Type\\{00000000-0000-0000-0000-000000000000}\\{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}";
inline const std::wstring kExtensions = L"Media Type\\Extensions";
// What the signature key must hold: ".RMF" (RealMedia) and ".ra" 0xFD (RealAudio) at offset 0,
// both opened by the system's asynchronous file source.
inline const std::map<std::wstring, std::wstring> kSignatureValues = {
    {L"0", L"0,4,,2E524D46"},
    {L"1", L"0,4,,2E7261FD"},
    {L"Source Filter", L"{E436EBB5-524F-11CE-9F53-0020AF0BA770}"}};
inline const std::wstring kBuiltInClass = L"{A3C2F7B4-6E1D-4F58-9B2A-7D4E5C3B1A60}";
inline const std::wstring kFilterName = L"Tessavel RealMedia Splitter";

inline std::wstring ClassKey(const std::wstring& clsid) {
    return L"CLSID\\" + clsid;
}
// Where the native IFilterMapper2 keeps a filter of the default category.
inline std::wstring MapperEntry(const std::wstring& clsid) {
    return L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" + clsid;
}

inline bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

inline std::optional<native_system::RegistryValue> ReadValue(const std::wstring& path,
                                                             const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    native_system::RegistryValue value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &value.Type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.Data.resize(size);
        status =
            RegQueryValueExW(key, name.c_str(), nullptr, &value.Type, value.Data.data(), &size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// A REG_SZ value's text; nothing when the key or value is missing or has another type.
inline std::optional<std::wstring> ReadString(const std::wstring& path, const std::wstring& name) {
    auto value = ReadValue(path, name);
    if (!value || value->Type != REG_SZ) {
        return std::nullopt;
    }
    return native_system::StringOf(*value);
}

inline std::optional<DWORD> ReadDword(const std::wstring& path, const std::wstring& name) {
    auto value = ReadValue(path, name);
    if (!value || value->Type != REG_DWORD || value->Data.size() != sizeof(DWORD)) {
        return std::nullopt;
    }
    DWORD result = 0;
    std::memcpy(&result, value->Data.data(), sizeof(result));
    return result;
}

// Every value of the signature key as text (a value of another type than REG_SZ as "?"); empty
// when the key is missing.
inline std::map<std::wstring, std::wstring> SignatureValues() {
    const native_system::RegistrySnapshot registry = native_system::SnapshotRegistry();
    std::map<std::wstring, std::wstring> values;
    const auto key = registry.find(kSignatureKey);
    if (key != registry.end()) {
        for (const auto& [name, value] : key->second) {
            values[name] = value.Type == REG_SZ ? native_system::StringOf(value) : L"?";
        }
    }
    return values;
}

inline void WriteString(const std::wstring& path, const std::wstring& name,
                        const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        Path = std::filesystem::temp_directory_path() /
               ("rms-module-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(Path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Write(const std::string& name, const std::string& content) const {
        const auto file = Path / name;
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    std::filesystem::path Path;
};

// Every test starts from an empty registry and the class table as built.
class ModuleRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Restore(); }
    void TearDown() override { Restore(); }

    static void Restore() {
        native_system::ResetRegistry();
        g_Templates[0] = BuiltInTemplate();
    }

    // Reads an INI file with the given content as the module's configuration.
    void Configure(const std::string& content) {
        ConfigureClassTable(Folder.Write("RealMediaSplitter.ini", content));
    }

    TempFolder Folder;
};

}  // namespace module_test

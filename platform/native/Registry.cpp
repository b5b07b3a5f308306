// The native registry: one in-memory HKEY_CLASSES_ROOT tree behind the Win32 registry functions.
// Key and value names compare without case and keep the case they were created with. A handle
// names a key by path, so a key deleted while open makes later calls fail with ERROR_KEY_DELETED.
#include "platform/native/NativeSystem.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <mutex>

namespace {

// Upper-cases one character at a time, so the result has the same length as the name. The tree
// stores names in this form, and towupper follows the C locale, so a locale change while the tree
// holds non-ASCII names could make stored keys unreachable.
std::wstring Fold(std::wstring_view name) {
    std::wstring folded(name);
    for (auto& c : folded) {
        c = static_cast<WCHAR>(std::towupper(static_cast<wint_t>(c)));
    }
    return folded;
}

// Name is the spelling that snapshots report; the map key beside it is the folded form used for
// lookup.
struct Value {
    std::wstring Name;
    native_system::RegistryValue Content;
};

struct Key {
    std::wstring Name;
    // The pointer lets Key contain its own type, which is still incomplete here. A parent owns its
    // children, so erasing one entry frees the whole tree below it.
    std::map<std::wstring, std::unique_ptr<Key>> Children;  // by folded name
    std::map<std::wstring, Value> Values;                   // by folded name
};

// Empty parts are dropped, so leading, doubled and trailing separators do not matter:
// "\CLSID\\Filter\" gives CLSID and Filter. An empty path gives no parts.
std::vector<std::wstring> SplitPath(std::wstring_view path) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Folded path of a key: the path of the handle joined with the sub-key.
using KeyPath = std::vector<std::wstring>;

// The size test must come first, because std::equal reads as many parts of path as prefix has. A
// path is a prefix of itself, and an empty prefix matches every path. Parts compare exactly, so
// both sides must already be folded.
bool IsPrefix(const KeyPath& prefix, const KeyPath& path) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

struct NativeRegistryKey {
    KeyPath Path;  // original case; folded on lookup
};

namespace {

// Holds the one key tree and the list of write-protected paths. None of the methods takes Lock:
// the functions below lock it once and keep it for their whole lookup and change. The mutex is not
// recursive, so a method that locked it again would deadlock.
class Registry {
public:
    std::mutex Lock;
    Key Root;
    std::vector<KeyPath> Denied;  // folded

    // Walks down from the root one folded part at a time; an empty path gives the root itself. The
    // pointer is good only while Lock is held, since another thread may erase the key afterwards.
    Key* Find(const KeyPath& path) {
        Key* key = &Root;
        for (const auto& part : path) {
            auto it = key->Children.find(Fold(part));
            if (it == key->Children.end()) {
                return nullptr;
            }
            key = it->second.get();
        }
        return key;
    }

    // Creates the missing keys of the path; reports whether the last one was new.
    Key* Create(const KeyPath& path, bool* created) {
        Key* key = &Root;
        *created = false;
        for (const auto& part : path) {
            // The lookup inserts an empty pointer when the name is missing, and the branch below
            // fills it at once, so no null child stays in the tree. An existing child keeps the
            // spelling in its Name.
            auto& child = key->Children[Fold(part)];
            if (!child) {
                child = std::make_unique<Key>();
                child->Name = part;
                *created = true;
            } else {
                *created = false;
            }
            key = child.get();
        }
        return key;
    }

    // A write at the path, or a deletion of a tree that holds a denied key, is refused.
    bool WriteDenied(const KeyPath& path, bool wholeTree) const {
        KeyPath folded;
        for (const auto& part : path) {
            folded.push_back(Fold(part));
        }
        for (const auto& denied : Denied) {
            // With CLSID\A denied, a write to CLSID\A or CLSID\A\B is refused by the first test
            // and a write to CLSID passes. Deleting the whole CLSID tree is refused by the second
            // test, since it would take CLSID\A with it.
            if (IsPrefix(denied, folded) || (wholeTree && IsPrefix(folded, denied))) {
                return true;
            }
        }
        return false;
    }

    // Recurses depth first and builds each path from the names as created. The caller must hold
    // Lock. The root gets no entry, so values set directly on it are left out.
    void Snapshot(const Key& key, const std::wstring& path, native_system::RegistrySnapshot& out) {
        if (&key != &Root) {
            // Indexing creates the entry even when the key has no values, so empty keys also
            // appear in the snapshot.
            auto& values = out[path];
            for (const auto& [folded, value] : key.Values) {
                values[value.Name] = value.Content;
            }
        }
        for (const auto& [folded, child] : key.Children) {
            Snapshot(*child, path.empty() ? child->Name : path + L"\\" + child->Name, out);
        }
    }
};

// Built on first use, which the language makes thread-safe and independent of the order in which
// other statics are initialised.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Resolves a handle and an optional sub-key to a path; null when the handle is not valid.
bool Resolve(HKEY hKey, LPCWSTR subKey, KeyPath* path) {
    // The root handle is a predefined constant and not a NativeRegistryKey, so it must be
    // recognised before anything is read through the handle.
    if (hKey == HKEY_CLASSES_ROOT) {
        path->clear();
    } else if (hKey != nullptr) {
        *path = hKey->Path;
    } else {
        return false;
    }
    if (subKey != nullptr) {
        for (auto& part : SplitPath(subKey)) {
            path->push_back(std::move(part));
        }
    }
    return true;
}

// Uses the non-throwing new so that callers can turn a null result into ERROR_OUTOFMEMORY. The
// handle belongs to the caller until RegCloseKey deletes it.
HKEY NewHandle(KeyPath path) {
    return new (std::nothrow) NativeRegistryKey{std::move(path)};
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM,
                        const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    KeyPath path;
    if (phkResult == nullptr || !Resolve(hKey, lpSubKey, &path)) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    // Create builds every missing key on the path, so without this test a call on a deleted key's
    // handle would bring that key back to life.
    if (hKey != HKEY_CLASSES_ROOT && registry.Find(hKey->Path) == nullptr) {
        return ERROR_KEY_DELETED;
    }
    bool created = false;
    // A key that exists is simply opened, even under a denied path; only creating one counts as a
    // write.
    if (registry.Find(path) == nullptr) {
        if (registry.WriteDenied(path, false)) {
            return ERROR_ACCESS_DENIED;
        }
        registry.Create(path, &created);
    }
    HKEY handle = NewHandle(std::move(path));
    if (handle == nullptr) {
        return ERROR_OUTOFMEMORY;
    }
    *phkResult = handle;
    if (lpdwDisposition != nullptr) {
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return ERROR_SUCCESS;
}

// Never creates a key. The new handle stores the joined path, so it does not depend on hKey
// staying open.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    KeyPath path;
    if (phkResult == nullptr || !Resolve(hKey, lpSubKey, &path)) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    if (registry.Find(path) == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    HKEY handle = NewHandle(std::move(path));
    if (handle == nullptr) {
        return ERROR_OUTOFMEMORY;
    }
    *phkResult = handle;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
    if (hKey == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    // The root handle was never allocated, so closing it does nothing. Closing any other handle
    // frees only the handle; the key stays in the tree.
    if (hKey != HKEY_CLASSES_ROOT) {
        delete hKey;
    }
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
    KeyPath path;
    if (!Resolve(hKey, nullptr, &path) || (lpData == nullptr && cbData != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    Key* key = registry.Find(path);
    if (key == nullptr) {
        return ERROR_KEY_DELETED;
    }
    if (registry.WriteDenied(path, false)) {
        return ERROR_ACCESS_DENIED;
    }
    // A null name and an empty one both address the key's default value, which is stored under the
    // empty string.
    std::wstring name = lpValueName != nullptr ? lpValueName : L"";
    auto& value = key->Values[Fold(name)];
    value.Name = name;
    value.Content.Type = dwType;
    value.Content.Data.assign(lpData, lpData + cbData);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    KeyPath path;
    // Data without a size pointer is refused, because the buffer's length would be unknown. Both
    // may be null, which makes the call a test for the value's existence or type.
    if (!Resolve(hKey, nullptr, &path) || (lpData != nullptr && lpcbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    Key* key = registry.Find(path);
    if (key == nullptr) {
        return ERROR_KEY_DELETED;
    }
    auto it = key->Values.find(Fold(lpValueName != nullptr ? lpValueName : L""));
    if (it == key->Values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const auto& content = it->second.Content;
    if (lpType != nullptr) {
        *lpType = content.Type;
    }
    const auto size = static_cast<DWORD>(content.Data.size());
    LSTATUS status = ERROR_SUCCESS;
    if (lpData != nullptr) {
        // Nothing is copied unless the whole value fits. For a 12-byte value and an 8-byte buffer
        // the call returns ERROR_MORE_DATA, leaves the buffer alone and still stores 12 in
        // lpcbData, so the caller can allocate and ask again.
        if (*lpcbData < size) {
            status = ERROR_MORE_DATA;
        } else {
            std::copy(content.Data.begin(), content.Data.end(), lpData);
        }
    }
    if (lpcbData != nullptr) {
        *lpcbData = size;
    }
    return status;
}

namespace {

// Shared by both delete functions; wholeTree selects whether children may go too. The denial test
// runs before any change, so a refused call leaves the tree as it was.
LSTATUS DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool wholeTree) {
    KeyPath path;
    if (!Resolve(hKey, lpSubKey, &path)) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    Key* key = registry.Find(path);
    if (key == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (registry.WriteDenied(path, wholeTree)) {
        return ERROR_ACCESS_DENIED;
    }
    const bool removeKey = lpSubKey != nullptr && *lpSubKey != 0;
    if (!removeKey) {
        if (!wholeTree) {
            return ERROR_INVALID_PARAMETER;  // RegDeleteKey needs a sub-key
        }
        // Without a sub-key, a tree deletion empties the key but keeps the key itself, so the
        // handle stays usable.
        key->Children.clear();
        key->Values.clear();
        return ERROR_SUCCESS;
    }
    if (!wholeTree && !key->Children.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    KeyPath parentPath(path.begin(), path.end() - 1);
    // The parent must exist because the key was found through it. Erasing the entry destroys the
    // key and everything below it, so the key pointer must not be used after this.
    registry.Find(parentPath)->Children.erase(Fold(path.back()));
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    return DeleteKey(hKey, lpSubKey, true);
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR,
                      LPDWORD, void*) {
    KeyPath path;
    if (!Resolve(hKey, nullptr, &path) || lpName == nullptr || lpcchName == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    Key* key = registry.Find(path);
    if (key == nullptr) {
        return ERROR_KEY_DELETED;
    }
    // The index counts children in folded-name order, not creation order. Adding or deleting a key
    // shifts the ones after it, so a caller that deletes while counting upwards skips keys.
    if (dwIndex >= key->Children.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const auto& name = std::next(key->Children.begin(), dwIndex)->second->Name;
    // The size passed in includes room for the terminator, but the size handed back does not: a
    // 5-character name needs a buffer of 6 and reports 5.
    if (name.size() >= *lpcchName) {
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), lpName);
    lpName[name.size()] = 0;
    *lpcchName = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

namespace native_system {

void ResetRegistry() {
    auto& registry = TheRegistry();
    {
        std::lock_guard lock(registry.Lock);
        registry.Root.Children.clear();
        registry.Root.Values.clear();
        registry.Denied.clear();
    }
    // Runs after the lock is released, so it cannot deadlock on the registry's mutex.
    SetFilterMappersAvailable(true, true);
}

RegistrySnapshot SnapshotRegistry() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    RegistrySnapshot snapshot;
    registry.Snapshot(registry.Root, L"", snapshot);
    return snapshot;
}

// Denials add up until ResetRegistry clears them. The key need not exist yet, and an empty path
// denies every write.
void DenyRegistryWrites(const std::wstring& keyPath) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.Lock);
    KeyPath folded;
    for (const auto& part : SplitPath(keyPath)) {
        folded.push_back(Fold(part));
    }
    registry.Denied.push_back(std::move(folded));
}

std::wstring StringOf(const RegistryValue& value) {
    if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ) {
        return {};
    }
    // The division drops trailing bytes that do not fill a character: with a 4-byte WCHAR, 10
    // bytes give 2 characters. The bytes are copied into the string's own storage, so the data
    // needs no alignment.
    std::wstring text(value.Data.size() / sizeof(WCHAR), L'\0');
    std::copy(value.Data.begin(), value.Data.begin() + text.size() * sizeof(WCHAR),
              reinterpret_cast<BYTE*>(text.data()));
    // Stored strings may carry one terminator, several or none. Only those at the end go; embedded
    // zeros stay.
    while (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

}  // namespace native_system

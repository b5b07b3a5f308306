// The native module path, from the loader, and file status.
#include "platform/Text.h"
#include "platform/native/BufferCopy.h"
#include "platform/native/NativeSystem.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

using native_system::CopyOut;

// Finds the path of a loaded module or of the running program, and tells directories from other
// files. A non-null handle must be an address inside the module, since dladdr looks it up by
// address; a null handle or an unusable name falls back to the executable's link. Both
// GetModuleFileName variants copy that path out and share the same truncation rule.
std::string LoaderPath(HMODULE hModule) {
    if (hModule != nullptr) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(hModule), &info) != 0 &&
            info.dli_fname != nullptr && info.dli_fname[0] == '/') {
            return info.dli_fname;
        }
        // The main program's own name from dladdr may be relative or empty: its file is below.
    }
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    const std::string path = LoaderPath(hModule);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const DWORD copied = CopyOut<char>(path, lpFilename, nSize);
    // CopyOut returns at most nSize - 1, so a shorter count means the path was cut. A 10-character
    // path with nSize 10 copies 9 and returns 10; with nSize 11 it fits and returns 10 without an
    // error.
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return copied;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    const std::wstring path = AnsiToWide(LoaderPath(hModule));
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // Lengths are compared after conversion, in wide characters.
    const DWORD copied = CopyOut<WCHAR>(path, lpFilename, nSize);
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    return copied;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    struct stat status {};
    // stat follows symbolic links, so a link to a directory counts as a directory.
    if (lpFileName == nullptr || stat(lpFileName, &status) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

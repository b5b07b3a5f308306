// Reads a file's version resource the way Windows' file properties do, one fact a line, for the
// package tests (scripts/wine-package-tests.sh):
//   rms-wine-version FILE
//     FIXED FileVersion A.B.C.D        the fixed part's file and product versions
//     FIXED ProductVersion A.B.C.D
//     STRING <name> <text>             each string of the first translation, in a fixed order
// Exit status 0 when the file has a version resource, 1 when it has none, 2 for a usage error.
#include <windows.h>
#include <winver.h>

#include "winetests/JsonText.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t* const kStringNames[] = {L"FileDescription",  L"FileVersion", L"InternalName",
                                       L"OriginalFilename", L"ProductName", L"ProductVersion"};

void PrintFixed(const char* name, DWORD high, DWORD low) {
    std::printf("FIXED %s %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
}

// The language and code page of the first translation, as the string block's name.
std::wstring FirstTranslation(void* data) {
    WORD* pair = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pair),
                        &size) ||
        size < 2 * sizeof(WORD)) {
        return L"";
    }
    wchar_t block[16] = {};
    std::swprintf(block, 16, L"%04X%04X", pair[0], pair[1]);
    return block;
}

void PrintStrings(void* data, const std::wstring& translation) {
    for (const wchar_t* name : kStringNames) {
        const std::wstring path = L"\\StringFileInfo\\" + translation + L"\\" + name;
        wchar_t* text = nullptr;
        UINT length = 0;
        if (VerQueryValueW(data, path.c_str(), reinterpret_cast<void**>(&text), &length) &&
            length > 0) {
            std::printf("STRING %s %s\n", Utf8(name).c_str(), Utf8(text).c_str());
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rms-wine-version FILE\n");
        return 2;
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &handle);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, data.data())) {
        std::printf("NONE 0x%08lX\n", GetLastError());
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) &&
        fixedSize >= sizeof(VS_FIXEDFILEINFO)) {
        PrintFixed("FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        PrintFixed("ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }
    PrintStrings(data.data(), FirstTranslation(data.data()));
    return 0;
}

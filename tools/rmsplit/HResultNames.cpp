/*
 * Turns a result code into text for messages by looking for an exact match in a table, with
 * hexadecimal digits for a code that is not listed.
 */
#include "tools/rmsplit/HResultNames.h"

#include "host/FileAsyncReader.h"

#include <cstdio>

namespace rmsplit {

std::string HResultName(HRESULT hr) {
    struct Name {
        HRESULT Code;
        const char* Text;
    };
    static constexpr Name kNames[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_ABORT, "E_ABORT"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {kFileNotFound, "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
        {kFileAccessDenied, "E_ACCESSDENIED"},
        {kFileShrunk, "HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)"},
        {VFW_S_NO_MORE_ITEMS, "VFW_S_NO_MORE_ITEMS"},
        {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED"},
        {VFW_E_NOT_STOPPED, "VFW_E_NOT_STOPPED"},
        {VFW_E_NOT_FOUND, "VFW_E_NOT_FOUND"},
    };
    for (const Name& name : kNames) {
        if (name.Code == hr) {
            return name.Text;
        }
    }
    // The prefix, eight digits and the terminator need 11 of the 16 bytes. The cast is there
    // because %X takes an unsigned value; an HRESULT of -1 prints as 0xFFFFFFFF.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace rmsplit

/*
 * Sorts an interface query into one answered here, with an HRESULT, and one left to the caller's
 * platform base, with an empty optional.
 */
#include "splitter/SeekingInterface.h"

#include "platform/ComBase.h"

std::optional<HRESULT> QuerySeekingInterface(IMediaSeeking* seeking, REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IMediaSeeking)) {
        return GetInterface(seeking, ppv);
    }
    if (IsEqualIID(riid, IID_IPropertyBag) || IsEqualIID(riid, IID_IPropertyBag2)) {
        return E_NOINTERFACE;
    }
    return std::nullopt;
}

// CRMSplitter's IAMMediaContent: the content description of the connected file for players.
#include "realmedia/splitter/RMSplitter.h"
#include "realmedia/splitter/FileText.h"

#include <new>

namespace {

// For the getters the file has nothing for: a caller may free what it gets even on failure.
HRESULT NotImplemented(BSTR* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    return E_NOTIMPL;
}

}  // namespace

// The cast picks the base subobject whose vtable the caller will use. Other interfaces, and a null
// ppv, go on to the base class.
STDMETHODIMP CRMSplitter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv && IsEqualIID(riid, IID_IAMMediaContent)) {
        return GetInterface(static_cast<IAMMediaContent*>(this), ppv);
    }
    return CBaseSplitter::NonDelegatingQueryInterface(riid, ppv);
}

// Shared by the getters that have a source in the file; the member pointer names the string to
// return. The out pointer is nulled before anything else can fail, so every later error leaves the
// caller a null BSTR.
HRESULT CRMSplitter::ContentField(std::string RMContentDescription::*field, BSTR* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    std::wstring text;
    try {
        // Held while the file object is chosen, read and converted, since content points into it.
        // The conversion yields a separate string, so the lock is already released when the BSTR
        // is allocated.
        CAutoLock lock(FilterLock());
        const RMContentDescription* content = File        ? &File->Content
                                              : AudioFile ? &AudioFile->Content
                                                          : nullptr;
        if (!content || !InputPin || !InputPin->IsConnected()) {
            return VFW_E_NOT_FOUND;
        }
        text = FileTextToWide(content->*field);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // An empty field counts as absent: the caller gets a failure and null, not a zero-length
    // string.
    if (text.empty()) {
        return VFW_E_NOT_FOUND;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- IDispatch ----

STDMETHODIMP CRMSplitter::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) {
        return E_POINTER;
    }
    *pctinfo = 0;
    // Zero tells automation clients that there is no type information, in agreement with
    // GetTypeInfo failing.
    return S_OK;
}

STDMETHODIMP CRMSplitter::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) {
        *ppTInfo = nullptr;
    }
    return E_NOTIMPL;
}

// No name maps to a DISPID and Invoke runs none, so the content is reached through the interface's
// own methods, not by late binding.
STDMETHODIMP CRMSplitter::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

STDMETHODIMP CRMSplitter::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
    return E_NOTIMPL;
}

// ---- IAMMediaContent ----

STDMETHODIMP CRMSplitter::get_AuthorName(BSTR* pbstrAuthorName) {
    return ContentField(&RMContentDescription::Author, pbstrAuthorName);
}

STDMETHODIMP CRMSplitter::get_Title(BSTR* pbstrTitle) {
    return ContentField(&RMContentDescription::Title, pbstrTitle);
}

STDMETHODIMP CRMSplitter::get_Description(BSTR* pbstrDescription) {
    return ContentField(&RMContentDescription::Comment, pbstrDescription);
}

STDMETHODIMP CRMSplitter::get_Copyright(BSTR* pbstrCopyright) {
    return ContentField(&RMContentDescription::Rights, pbstrCopyright);
}

// This getter and those below have no source field: a valid pointer gets E_NOTIMPL whether or not
// a file is connected, while VFW_E_NOT_FOUND above depends on the file.
STDMETHODIMP CRMSplitter::get_Rating(BSTR* pbstrRating) {
    return NotImplemented(pbstrRating);
}

STDMETHODIMP CRMSplitter::get_BaseURL(BSTR* pbstrBaseURL) {
    return NotImplemented(pbstrBaseURL);
}

STDMETHODIMP CRMSplitter::get_LogoURL(BSTR* pbstrLogoURL) {
    return NotImplemented(pbstrLogoURL);
}

STDMETHODIMP CRMSplitter::get_LogoIconURL(BSTR* pbstrLogoURL) {
    return NotImplemented(pbstrLogoURL);
}

STDMETHODIMP CRMSplitter::get_WatermarkURL(BSTR* pbstrWatermarkURL) {
    return NotImplemented(pbstrWatermarkURL);
}

STDMETHODIMP CRMSplitter::get_MoreInfoURL(BSTR* pbstrMoreInfoURL) {
    return NotImplemented(pbstrMoreInfoURL);
}

STDMETHODIMP CRMSplitter::get_MoreInfoBannerImage(BSTR* pbstrMoreInfoBannerImage) {
    return NotImplemented(pbstrMoreInfoBannerImage);
}

STDMETHODIMP CRMSplitter::get_MoreInfoBannerURL(BSTR* pbstrMoreInfoBannerURL) {
    return NotImplemented(pbstrMoreInfoBannerURL);
}

STDMETHODIMP CRMSplitter::get_MoreInfoText(BSTR* pbstrMoreInfoText) {
    return NotImplemented(pbstrMoreInfoText);
}

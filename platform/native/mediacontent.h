// IAMMediaContent for the native build, declared from its public documentation with the SDK's
// names and method order: the DirectShow interface through which players ask a filter for the
// title, author and other descriptions of what it plays. Every getter hands out a BSTR that the
// caller frees.
#pragma once
#include "platform/native/automation.h"

inline constexpr IID IID_IAMMediaContent = {
    0xfa2aa8f4, 0x8b62, 0x11d0, {0xa5, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

struct IAMMediaContent : public IDispatch {
    STDMETHOD(get_AuthorName)(BSTR* pbstrAuthorName) PURE;
    STDMETHOD(get_Title)(BSTR* pbstrTitle) PURE;
    STDMETHOD(get_Rating)(BSTR* pbstrRating) PURE;
    STDMETHOD(get_Description)(BSTR* pbstrDescription) PURE;
    STDMETHOD(get_Copyright)(BSTR* pbstrCopyright) PURE;
    STDMETHOD(get_BaseURL)(BSTR* pbstrBaseURL) PURE;
    STDMETHOD(get_LogoURL)(BSTR* pbstrLogoURL) PURE;
    STDMETHOD(get_LogoIconURL)(BSTR* pbstrLogoURL) PURE;
    STDMETHOD(get_WatermarkURL)(BSTR* pbstrWatermarkURL) PURE;
    STDMETHOD(get_MoreInfoURL)(BSTR* pbstrMoreInfoURL) PURE;
    STDMETHOD(get_MoreInfoBannerImage)(BSTR* pbstrMoreInfoBannerImage) PURE;
    STDMETHOD(get_MoreInfoBannerURL)(BSTR* pbstrMoreInfoBannerURL) PURE;
    STDMETHOD(get_MoreInfoText)(BSTR* pbstrMoreInfoText) PURE;
};

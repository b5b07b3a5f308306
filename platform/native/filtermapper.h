// The filter-mapper interfaces for the native build, declared from their public documentation with
// the SDK's names, method order and signatures, as far as a registering module uses them. The
// native mapper (platform/native/FilterMapper.cpp) keeps its entries in the native registry.
#pragma once
#include "platform/native/dshow.h"
#include "platform/native/system.h"

// Declares the binary contract by which a module registers filters with their pins and media
// types, and enumerates matching ones. The older interface builds an entry in separate calls:
// filter, then pins, then pin types. The newer one takes the whole description at once in a
// REGFILTER2. They share no base but IUnknown, so a cast between them is not valid. The types
// forward-declared here appear only behind pointers and may stay incomplete.
struct IMoniker;
struct IEnumMoniker;
struct IEnumRegFilters;
struct REGPINMEDIUM;
struct REGFILTERPINS2;

struct REGFILTER2 {
    // Selects the union arm: 1 for cPins and rgPins, 2 for cPins2 and rgPins2. The arms share
    // storage, so a wrong version makes the reader take one pin structure for the other.
    DWORD dwVersion;
    DWORD dwMerit;
    // The SDK's anonymous structs in an anonymous union: a language extension, marked as such.
    __extension__ union {
        __extension__ struct {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        __extension__ struct {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
};

inline constexpr CLSID CLSID_FilterMapper = {
    0xe436ebb2, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr CLSID CLSID_FilterMapper2 = {
    0xcda42200, 0xbd88, 0x11d0, {0xbd, 0x4e, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {
    0x083863f1, 0x70de, 0x11d0, {0xbd, 0x40, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};
inline constexpr IID IID_IFilterMapper = {
    0x56a868a3, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IFilterMapper2 = {
    0xb79bb0b0, 0x33c1, 0x11d1, {0xab, 0xe1, 0x00, 0xa0, 0xc9, 0x05, 0xf3, 0x75}};

struct IFilterMapper : public IUnknown {
    STDMETHOD(RegisterFilter)(CLSID clsid, LPCWSTR Name, DWORD dwMerit) PURE;
    STDMETHOD(RegisterFilterInstance)(CLSID clsid, LPCWSTR Name, CLSID* MRId) PURE;
    STDMETHOD(RegisterPin)
    (CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
     CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) PURE;
    // The filter's CLSID and the pin's name together pick the pin, so RegisterPin has to come
    // first.
    STDMETHOD(RegisterPinType)
    (CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType) PURE;
    STDMETHOD(UnregisterFilter)(CLSID Filter) PURE;
    STDMETHOD(UnregisterFilterInstance)(CLSID MRId) PURE;
    STDMETHOD(UnregisterPin)(CLSID Filter, LPCWSTR Name) PURE;
    STDMETHOD(EnumMatchingFilters)
    (IEnumRegFilters** ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj, CLSID clsInSub,
     BOOL bRender, BOOL bOututNeeded, CLSID clsOutMaj, CLSID clsOutSub) PURE;
};

struct IFilterMapper2 : public IUnknown {
    STDMETHOD(CreateCategory)
    (REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) PURE;
    STDMETHOD(UnregisterFilter)
    (const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) PURE;
    // Declaration order fixes the vtable slot: counting from 0 after IUnknown's three, this is
    // slot 5, while IFilterMapper's RegisterFilter is slot 3.
    STDMETHOD(RegisterFilter)
    (REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
     LPCOLESTR szInstance, const REGFILTER2* prf2) PURE;
    STDMETHOD(EnumMatchingFilters)
    (IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit, BOOL bInputNeeded,
     DWORD cInputTypes, const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
     const CLSID* pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded, DWORD cOutputTypes,
     const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) PURE;
};

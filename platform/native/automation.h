// OLE Automation names for the native (non-Windows) build, declared from their public
// documentation with the SDK's names, types and method order: BSTR and its allocation functions,
// and IDispatch, the base of the automation interfaces the filter offers. The records an
// IDispatch call may carry are only named: nothing here reads them.
#pragma once
#include "platform/native/com.h"

// A length-prefixed wide string: the pointer is to the characters, which end with a 0 character;
// the 4 bytes before them hold the length in bytes (without the terminator).
typedef OLECHAR* BSTR;
typedef LONG DISPID;
typedef DWORD LCID;

struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

// A new BSTR of `ui` characters copied from `strIn` (zeros when it is null); null when it cannot
// be allocated or its byte length does not fit in 32 bits. The caller frees it.
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// The number of characters, embedded zeros included; 0 for a null BSTR.
UINT SysStringLen(BSTR pbstr);
// Frees a BSTR; nothing for a null one.
void SysFreeString(BSTR bstrString);

inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)
    (REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) PURE;
    STDMETHOD(Invoke)
    (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
};

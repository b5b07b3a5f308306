// One entry of a module's class table: what the class factory and registration know of a class.
#pragma once
#include "platform/ComBase.h"
#include "platform/Setup.h"

// Creates an object for the factory (outer unknown, result code); the factory checks the code.
typedef CUnknown* (*LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
// Called for every entry at module load (bLoading true) and unload (false).
typedef void (*LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// The pointers are not owned: they name static data of the module (or storage that outlives every
// use of the entry, such as the configuration's).
struct CFactoryTemplate {
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

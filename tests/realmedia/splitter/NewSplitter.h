// A new RealMedia splitter as a graph holds it: through its IBaseFilter, which holds the only
// reference.
#pragma once

#include "realmedia/splitter/RMSplitter.h"
#include "host/ComRef.h"

namespace rmsplittest {

// S_OK with `filter` set; the failure of the constructor or of the query otherwise.
inline HRESULT NewSplitter(ComRef<IBaseFilter>& filter) {
    HRESULT hr = S_OK;
    CUnknown* unknown = CRMSplitter::CreateInstance(nullptr, &hr);
    if (FAILED(hr)) {
        return hr;
    }
    return unknown->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                reinterpret_cast<void**>(filter.Out()));
}

}  // namespace rmsplittest

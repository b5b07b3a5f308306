// The pull source of the in-process graph: a filter with one output pin ("Out") that offers
// MEDIATYPE_Stream with a chosen subtype and answers IAsyncReader by forwarding to any reader
// (memory, file, recording, faulty), as the system's asynchronous file source does.
//
// Lifetime: a COM object; Create hands out the first reference. The filter holds one reference
// to the reader until it is destroyed.
#pragma once

#include "platform/BaseFilter.h"
#include "host/ComRef.h"

#include <memory>

class SourceOutputPin;

class SourceFilter : public CBaseFilter {
public:
    // reader: must not be null. subtype: the subtype of the offered MEDIATYPE_Stream type.
    static ComRef<SourceFilter> Create(IAsyncReader* reader, const GUID& subtype = GUID_NULL);
    ~SourceFilter() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    IPin* OutputPin() const;       // not AddRef'd
    IAsyncReader* Reader() const;  // not AddRef'd

private:
    SourceFilter(IAsyncReader* reader, const GUID& subtype);

    CCritSec Lock;
    std::unique_ptr<SourceOutputPin> Pin;
};

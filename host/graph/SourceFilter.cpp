/*
 * Builds a filter around a single output pin and leaves all reading to the IAsyncReader handed to
 * Create. The constructor passes the reader and the filter's own lock to the pin; the pin then
 * holds the reader, so Reader() asks the pin.
 */
#include "host/graph/SourceFilter.h"

#include "host/graph/SourceOutputPin.h"

#include <cassert>

namespace {

// {5B1E0A11-7A43-4C3E-9E0B-51A4C0DE0002}: a class identifier of the test graph's own.
constexpr CLSID kSourceFilterClsid = {
    0x5b1e0a11, 0x7a43, 0x4c3e, {0x9e, 0x0b, 0x51, 0xa4, 0xc0, 0xde, 0x00, 0x02}};

}  // namespace

ComRef<SourceFilter> SourceFilter::Create(IAsyncReader* reader, const GUID& subtype) {
    assert(reader);
    return ComRef<SourceFilter>::Share(new SourceFilter(reader, subtype));
}

SourceFilter::SourceFilter(IAsyncReader* reader, const GUID& subtype)
    : CBaseFilter("SourceFilter", nullptr, &Lock, kSourceFilterClsid) {
    HRESULT hr = S_OK;
    Pin = std::make_unique<SourceOutputPin>(this, &Lock, &hr, reader, subtype);
    assert(SUCCEEDED(hr));
}

// Defaulted here because unique_ptr needs the complete SourceOutputPin to delete it, and the
// header only forward-declares that class.
SourceFilter::~SourceFilter() = default;

int SourceFilter::GetPinCount() {
    return 1;
}

CBasePin* SourceFilter::GetPin(int n) {
    return n == 0 ? Pin.get() : nullptr;
}

IPin* SourceFilter::OutputPin() const {
    return Pin.get();
}

IAsyncReader* SourceFilter::Reader() const {
    return Pin->Reader();
}

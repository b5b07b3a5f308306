// Test doubles for the platform base classes: a filter whose pins are set by the test, pins whose
// connection hooks are logged and can be told to fail, a downstream IMemInputPin, and small COM
// objects that count their references.
#pragma once

#include "platform/BaseFilter.h"
#include "platform/BasePin.h"
#include "platform/MemAllocator.h"
#include "host/ComRef.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr CLSID kTestFilterClsid = {
    0x1f2e3d4c, 0x5b6a, 0x4978, {0x86, 0x95, 0xa4, 0xb3, 0xc2, 0xd1, 0xe0, 0xf1}};
inline constexpr GUID kSubtypeA = {
    0x41414141, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID kSubtypeB = {
    0x42424242, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// A type with the given members and format bytes.
inline CMediaType MakeType(const GUID& major, const GUID& sub, const GUID& format,
                           std::vector<BYTE> bytes = {}) {
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&sub);
    mt.SetFormatType(&format);
    if (!bytes.empty()) {
        mt.SetFormat(bytes.data(), static_cast<ULONG>(bytes.size()));
    }
    return mt;
}

// The reference count an object reports after one AddRef and Release.
template <typename T>
ULONG RefCount(T* object) {
    object->AddRef();
    return object->Release();
}

// Everything the doubles of one test did, in order, as "<pin name>.<operation>".
using CallLog = std::vector<std::string>;

class TestPin;

// A filter over pins the test adds. It owns them and destroys them with itself.
class TestFilter : public CBaseFilter {
public:
    // Created with one reference, held by the returned ComRef.
    static ComRef<TestFilter> Create(CallLog* log = nullptr) {
        auto* filter = new TestFilter(log);
        filter->NonDelegatingAddRef();
        return ComRef<TestFilter>::Adopt(filter);
    }
    ~TestFilter() override { *Destroyed = true; }

    int GetPinCount() override { return static_cast<int>(Pins.size()); }
    CBasePin* GetPin(int n) override {
        CAutoLock lock(&Lock);
        return n >= 0 && n < GetPinCount() ? Pins[static_cast<size_t>(n)].get() : nullptr;
    }

    template <typename PinT, typename... Args>
    PinT* Add(Args&&... args) {
        auto pin = std::make_unique<PinT>(this, std::forward<Args>(args)...);
        PinT* raw = pin.get();
        Pins.push_back(std::move(pin));
        IncrementPinVersion();
        return raw;
    }

    CCritSec Lock;
    CallLog* Log;
    std::vector<std::unique_ptr<CBasePin>> Pins;
    std::shared_ptr<bool> Destroyed = std::make_shared<bool>(false);

private:
    explicit TestFilter(CallLog* log)
        : CBaseFilter("TestFilter", nullptr, &Lock, kTestFilterClsid), Log(log) {}
};

// A pin whose connection hooks log themselves and answer as the test says.
class TestPin : public CBasePin {
public:
    TestPin(TestFilter* filter, LPCWSTR name, PIN_DIRECTION dir)
        : CBasePin("TestPin", filter, &filter->Lock, nullptr, name, dir), Owner(filter) {
        for (const WCHAR* c = name; *c; ++c) {
            Tag.push_back(static_cast<char>(*c));
        }
    }

    // Types GetMediaType offers, in order.
    std::vector<CMediaType> Offered;
    // Types CheckMediaType accepts; AcceptAll accepts every type.
    std::vector<CMediaType> Accepted;
    bool AcceptAll = false;
    HRESULT CheckConnectResult = S_OK;
    HRESULT CompleteConnectResult = S_OK;
    HRESULT ActiveResult = S_OK, InactiveResult = S_OK, RunResult = S_OK;
    // Takes the filter's lock again inside CompleteConnect and BreakConnect, as a splitter does.
    bool ReenterFilter = false;
    REFERENCE_TIME RunStart = -1;

    HRESULT CheckMediaType(const CMediaType* pmt) override {
        Record("CheckMediaType");
        if (AcceptAll) {
            return S_OK;
        }
        for (const CMediaType& mt : Accepted) {
            if (mt == *pmt) {
                return S_OK;
            }
        }
        return E_FAIL;
    }
    HRESULT GetMediaType(int position, CMediaType* pmt) override {
        if (position < 0) {
            return E_INVALIDARG;
        }
        if (static_cast<size_t>(position) >= Offered.size()) {
            return VFW_S_NO_MORE_ITEMS;
        }
        *pmt = Offered[static_cast<size_t>(position)];
        return S_OK;
    }
    HRESULT CheckConnect(IPin* pin) override {
        Record("CheckConnect");
        HRESULT hr = CBasePin::CheckConnect(pin);
        return FAILED(hr) ? hr : CheckConnectResult;
    }
    HRESULT SetMediaType(const CMediaType* pmt) override {
        Record("SetMediaType");
        return CBasePin::SetMediaType(pmt);
    }
    HRESULT CompleteConnect(IPin* pin) override {
        Record("CompleteConnect");
        Reenter();
        HRESULT hr = CBasePin::CompleteConnect(pin);
        return FAILED(hr) ? hr : CompleteConnectResult;
    }
    HRESULT BreakConnect() override {
        Record("BreakConnect");
        Reenter();
        return CBasePin::BreakConnect();
    }
    HRESULT Active() override {
        Record("Active");
        return ActiveResult;
    }
    HRESULT Inactive() override {
        Record("Inactive");
        return InactiveResult;
    }
    HRESULT Run(REFERENCE_TIME start) override {
        Record("Run");
        RunStart = start;
        return RunResult;
    }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    // The connection type, as a copy.
    CMediaType Connection() const { return CurrentMediaType(); }

    TestFilter* Owner;
    std::string Tag;

protected:
    void Record(const char* what) {
        if (Owner->Log) {
            Owner->Log->push_back(Tag + "." + what);
        }
    }
    void Reenter() {
        if (ReenterFilter) {
            IPin* found = nullptr;
            // FindPin takes the filter's lock, which the connection code already holds.
            if (SUCCEEDED(Owner->FindPin(Name(), &found)) && found) {
                found->Release();
                Record("Reentered");
            }
        }
    }
};

// The downstream end of a CBaseOutputPin: an input pin with IMemInputPin whose allocator
// answers are set by the test, and which keeps what it receives.
class TestMemInputPin : public TestPin, public IMemInputPin {
public:
    TestMemInputPin(TestFilter* filter, LPCWSTR name) : TestPin(filter, name, PINDIR_INPUT) {
        AcceptAll = true;
        HRESULT hr = S_OK;
        auto* allocator = new CMemAllocator("TestMemInputPin", nullptr, &hr);
        allocator->NonDelegatingQueryInterface(IID_IMemAllocator,
                                               reinterpret_cast<void**>(OwnAllocator.Out()));
    }
    ~TestMemInputPin() override {
        for (IMediaSample* sample : Received) {
            sample->Release();
        }
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv && IsEqualIID(riid, IID_IMemInputPin)) {
            return GetInterface(static_cast<IMemInputPin*>(this), ppv);
        }
        return TestPin::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override {
        Record("GetAllocator");
        *ppAllocator = nullptr;
        if (FAILED(GetAllocatorResult)) {
            return GetAllocatorResult;
        }
        *ppAllocator = OwnAllocator.Get();
        OwnAllocator->AddRef();
        return S_OK;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override {
        Record("NotifyAllocator");
        if (pAllocator == OwnAllocator.Get() ? RefuseOwnAllocator : RefuseOtherAllocator) {
            return E_FAIL;
        }
        Notified = ComRef<IMemAllocator>::Share(pAllocator);
        NotifiedReadOnly = bReadOnly;
        return S_OK;
    }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override {
        Record("GetAllocatorRequirements");
        if (FAILED(RequirementsResult)) {
            pProps->cBuffers = pProps->cbBuffer = pProps->cbAlign = pProps->cbPrefix = 77;
            return RequirementsResult;
        }
        *pProps = Requirements;
        return S_OK;
    }
    STDMETHODIMP Receive(IMediaSample* pSample) override {
        Record("Receive");
        pSample->AddRef();
        Received.push_back(pSample);
        return ReceiveResult;
    }
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                 LONG* nSamplesProcessed) override {
        *nSamplesProcessed = 0;
        for (LONG i = 0; i < nSamples; ++i) {
            HRESULT hr = Receive(pSamples[i]);
            if (hr != S_OK) {
                return hr;
            }
            ++*nSamplesProcessed;
        }
        return S_OK;
    }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    STDMETHODIMP EndOfStream() override {
        Record("EndOfStream");
        return S_OK;
    }
    STDMETHODIMP BeginFlush() override {
        Record("BeginFlush");
        return S_OK;
    }
    STDMETHODIMP EndFlush() override {
        Record("EndFlush");
        return S_OK;
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        Record("NewSegment");
        return CBasePin::NewSegment(start, stop, rate);
    }
    REFERENCE_TIME SegmentStart() const { return m_tStart; }
    REFERENCE_TIME SegmentStop() const { return m_tStop; }
    double SegmentRate() const { return m_dRate; }

    HRESULT GetAllocatorResult = S_OK;
    HRESULT RequirementsResult = S_OK;
    ALLOCATOR_PROPERTIES Requirements = {2, 100, 8, 4};
    bool RefuseOwnAllocator = false;
    bool RefuseOtherAllocator = false;
    HRESULT ReceiveResult = S_OK;
    ComRef<IMemAllocator> OwnAllocator;
    CMemAllocator* OwnAllocatorObject() const {
        return static_cast<CMemAllocator*>(OwnAllocator.Get());
    }
    ComRef<IMemAllocator> Notified;
    BOOL NotifiedReadOnly = TRUE;
    std::vector<IMediaSample*> Received;  // one reference each
};

// An output pin whose DecideBufferSize asks for what the test says and keeps what it was given.
class TestOutputPin : public CBaseOutputPin {
public:
    TestOutputPin(TestFilter* filter, LPCWSTR name)
        : CBaseOutputPin("TestOutputPin", filter, &filter->Lock, nullptr, name) {}

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int position, CMediaType* pmt) override {
        if (position < 0) {
            return E_INVALIDARG;
        }
        if (position > 0) {
            return VFW_S_NO_MORE_ITEMS;
        }
        *pmt = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2, 3});
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override {
        Asked.push_back(*props);
        Offered.push_back(allocator);
        if (FAILED(DecideResult)) {
            return DecideResult;
        }
        props->cBuffers = Buffers;
        props->cbBuffer = BufferSize;
        ALLOCATOR_PROPERTIES actual = {};
        return allocator->SetProperties(props, &actual);
    }

    LONG Buffers = 3;
    LONG BufferSize = 256;
    HRESULT DecideResult = S_OK;
    std::vector<ALLOCATOR_PROPERTIES> Asked;  // what each DecideBufferSize call was given
    std::vector<IMemAllocator*> Offered;      // not AddRef'd; compared only
};

// An IUnknown that counts its references and never deletes itself (it lives on the stack).
class CountedUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++Count); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--Count); }
    LONG Count = 0;
};

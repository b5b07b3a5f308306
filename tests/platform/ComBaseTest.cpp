// CUnknown: reference counting, the QueryInterface rules, aggregation and the module's object
// count.
#include "platform/ComBase.h"
#include "tests/platform/PlatformDoubles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A COM object with one interface of its own (IPersist), aggregatable. Its destructor runs a
// hook the test chooses.
class Persisting : public CUnknown, public IPersist {
public:
    Persisting(LPUNKNOWN outer, int* destroyed)
        : CUnknown("Persisting", outer), Destroyed(destroyed) {}
    ~Persisting() override {
        if (OnDestroy) {
            OnDestroy(this);
        }
        ++*Destroyed;
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv && IsEqualIID(riid, IID_IPersist)) {
            return GetInterface(static_cast<IPersist*>(this), ppv);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kTestFilterClsid;
        return S_OK;
    }
    LONG Count() const { return m_cRef.load(); }

    std::function<void(Persisting*)> OnDestroy;
    int* Destroyed;
};

// An outer object that aggregates a Persisting and exposes its IPersist as its own.
class Outer final : public IUnknown {
public:
    explicit Outer(int* innerDestroyed) {
        Inner = new Persisting(this, innerDestroyed);
        // The outer keeps the inner's non-delegating unknown, asked for as IID_IUnknown.
        Inner->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&InnerUnknown));
    }
    ~Outer() { InnerUnknown->Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IPersist)) {
            return InnerUnknown->QueryInterface(riid, ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++Count); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG count = --Count;
        if (count == 0) {
            delete this;
        }
        return static_cast<ULONG>(count);
    }

    LONG Count = 1;
    Persisting* Inner = nullptr;
    IUnknown* InnerUnknown = nullptr;  // one reference, to the inner's own count
};

IUnknown* Identity(IUnknown* any) {
    IUnknown* unk = nullptr;
    EXPECT_EQ(any->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    if (unk) {
        unk->Release();
    }
    return unk;
}

TEST(CUnknownTest, CountStartsAtZeroAndTheLastReleaseDeletesOnce) {
    int destroyed = 0;
    auto* object = new Persisting(nullptr, &destroyed);
    EXPECT_EQ(object->Count(), 0);
    IPersist* persist = nullptr;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)),
              S_OK);
    EXPECT_EQ(object->Count(), 1);
    EXPECT_EQ(persist->AddRef(), 2u);
    EXPECT_EQ(persist->Release(), 1u);
    // A destructor that takes and drops a reference must not delete the object a second time.
    object->OnDestroy = [](Persisting* self) {
        self->GetOwner()->AddRef();
        self->GetOwner()->Release();
    };
    EXPECT_EQ(persist->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(CUnknownTest, ObjectsActiveCountsLiveObjects) {
    const LONG before = CUnknown::ObjectsActive();
    int destroyed = 0;
    auto* a = new Persisting(nullptr, &destroyed);
    auto* b = new Persisting(nullptr, &destroyed);
    EXPECT_EQ(CUnknown::ObjectsActive(), before + 2);
    a->NonDelegatingAddRef();
    a->NonDelegatingRelease();
    EXPECT_EQ(CUnknown::ObjectsActive(), before + 1);
    b->NonDelegatingAddRef();
    b->NonDelegatingRelease();
    EXPECT_EQ(CUnknown::ObjectsActive(), before);
}

TEST(CUnknownTest, QueryInterfaceRules) {
    int destroyed = 0;
    auto* object = new Persisting(nullptr, &destroyed);
    IPersist* persist = nullptr;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)),
              S_OK);
    ComRef<IPersist> hold = ComRef<IPersist>::Adopt(persist);

    // Identity: every route to IUnknown gives the same pointer, the object's owner.
    IUnknown* unk = Identity(persist);
    EXPECT_EQ(unk, object->GetOwner());
    EXPECT_EQ(Identity(unk), unk);
    // Reflexive, symmetric, transitive.
    IPersist* again = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, persist);
    again->Release();
    ASSERT_EQ(unk->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, persist);
    again->Release();
    // Unknown interfaces clear the out pointer; a null out pointer is E_POINTER.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(persist->QueryInterface(IID_IPin, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(persist->QueryInterface(IID_IPersist, nullptr), E_POINTER);
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object->Count(), 1);  // failed queries took no reference
}

TEST(CUnknownTest, AggregatedObjectDelegatesToItsOuter) {
    int innerDestroyed = 0;
    auto* outer = new Outer(&innerDestroyed);
    Persisting* inner = outer->Inner;
    EXPECT_EQ(inner->GetOwner(), static_cast<IUnknown*>(outer));
    EXPECT_EQ(inner->Count(), 1);  // the outer's reference to the non-delegating unknown
    EXPECT_NE(outer->InnerUnknown, static_cast<IUnknown*>(outer));

    IPersist* persist = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    // References taken through the inner's interfaces count on the outer.
    EXPECT_EQ(outer->Count, 2);
    EXPECT_EQ(inner->Count(), 1);
    // The inner's interfaces answer IUnknown with the outer's identity, and the outer's
    // interfaces through the outer.
    EXPECT_EQ(Identity(persist), static_cast<IUnknown*>(outer));
    void* out = nullptr;
    EXPECT_EQ(persist->QueryInterface(IID_IPin, &out), E_NOINTERFACE);
    CLSID clsid = {};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);

    persist->Release();
    EXPECT_EQ(outer->Count, 1);
    EXPECT_EQ(innerDestroyed, 0);
    outer->Release();  // the outer drops the inner with itself
    EXPECT_EQ(innerDestroyed, 1);
}

TEST(CUnknownTest, GetInterfaceAddsAReference) {
    CountedUnknown counted;
    void* out = nullptr;
    EXPECT_EQ(GetInterface(&counted, &out), S_OK);
    EXPECT_EQ(out, &counted);
    EXPECT_EQ(counted.Count, 1);
    EXPECT_EQ(GetInterface(&counted, nullptr), E_POINTER);
    EXPECT_EQ(GetInterface(nullptr, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(counted.Count, 1);
}

// The filter and pin bases answer the interfaces they name, and a pin's references are its
// filter's.
TEST(CUnknownTest, FilterAndPinInterfacesFollowTheRules) {
    ComRef<TestFilter> filter = TestFilter::Create();
    TestPin* pin = filter->Add<TestPin>(L"In", PINDIR_INPUT);
    IUnknown* filterUnknown = Identity(static_cast<IBaseFilter*>(filter.Get()));

    const IID filterIids[] = {IID_IUnknown, IID_IBaseFilter, IID_IMediaFilter, IID_IPersist,
                              IID_IAMovieSetup};
    for (const IID& from : filterIids) {
        for (const IID& to : filterIids) {
            IUnknown* a = nullptr;
            ASSERT_EQ(filter->QueryInterface(from, reinterpret_cast<void**>(&a)), S_OK);
            IUnknown* b = nullptr;
            ASSERT_EQ(a->QueryInterface(to, reinterpret_cast<void**>(&b)), S_OK);
            IUnknown* back = nullptr;
            ASSERT_EQ(b->QueryInterface(from, reinterpret_cast<void**>(&back)), S_OK);
            EXPECT_EQ(back, a);
            EXPECT_EQ(Identity(b), filterUnknown);
            back->Release();
            b->Release();
            a->Release();
        }
    }

    const ULONG filterRefs = RefCount(filter.Get());
    IPin* ipin = nullptr;
    ASSERT_EQ(pin->QueryInterface(IID_IPin, reinterpret_cast<void**>(&ipin)), S_OK);
    EXPECT_EQ(RefCount(filter.Get()), filterRefs + 1);  // counted on the filter
    IQualityControl* quality = nullptr;
    ASSERT_EQ(ipin->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&quality)), S_OK);
    EXPECT_EQ(Identity(quality), Identity(ipin));
    EXPECT_NE(Identity(ipin), filterUnknown);  // a pin is an object of its own
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(ipin->QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    quality->Release();
    ipin->Release();
    EXPECT_EQ(RefCount(filter.Get()), filterRefs);
}

}  // namespace

// The module support over a class table of a fake class: class lookup, the class factory's
// creation and aggregation rules, the unload check, and the load and unload steps.
#include "module/ClassFactory.h"
#include "module/ModuleSupport.h"
#include "host/ComRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// {5B0E2D71-3C4A-4F11-8E6D-0A1B2C3D4E5F}
constexpr CLSID kFakeClass = {
    0x5B0E2D71, 0x3C4A, 0x4F11, {0x8E, 0x6D, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
// {5B0E2D72-3C4A-4F11-8E6D-0A1B2C3D4E5F}
constexpr CLSID kOtherClass = {
    0x5B0E2D72, 0x3C4A, 0x4F11, {0x8E, 0x6D, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};

// A COM object with IPersist that reports its class.
class FakeObject : public CUnknown, public IPersist {
public:
    // Counts the instance even when CreateFake goes on to report a failure for it, so an object
    // that the factory forgets to delete shows up in Alive.
    FakeObject(LPUNKNOWN outer, HRESULT* phr) : CUnknown("Fake", outer, phr) { ++Alive; }
    ~FakeObject() override { --Alive; }

    // Sends the IUnknown calls made through IPersist to the object's owner, which is the outer
    // object when there is one and the object itself otherwise.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv != nullptr && (riid == IID_IPersist)) {
            return GetInterface(static_cast<IPersist*>(this), ppv);
        }
        // The base class answers for IUnknown, and gives the object's own unknown even when it is
        // aggregated.
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kFakeClass;
        return S_OK;
    }

    // Live instances. SetUp sets it to zero and TearDown expects zero again, so each test has to
    // release what it creates.
    static inline int Alive = 0;
    // The outer object passed to the latest CreateFake call, noted even when that call returns no
    // object.
    static inline LPUNKNOWN LastOuter = nullptr;
};

// How the creation function behaves in the next call.
struct Creation {
    HRESULT Reported = S_OK;  // code the object's construction leaves
    bool ReturnNull = false;  // allocation failure
};
// Global because the creation function's signature has no room for a test's settings. SetUp
// restores the defaults, and a test changes it before calling CreateInstance.
Creation g_Creation;

CUnknown* CreateFake(LPUNKNOWN outer, HRESULT* phr) {
    FakeObject::LastOuter = outer;
    if (g_Creation.ReturnNull) {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    // The object is returned even if the reported code is a failure, so deleting it is left to the
    // factory. The code is written after construction and replaces whatever the constructor left.
    auto* object = new FakeObject(outer, phr);
    *phr = g_Creation.Reported;
    return object;
}

std::vector<std::pair<BOOL, const CLSID*>> g_InitCalls;
void RecordInit(BOOL loading, const CLSID* clsid) {
    // Keeps the class pointer itself, so the later comparison is by address and needs the pointer
    // from the table.
    g_InitCalls.emplace_back(loading, clsid);
}

// Both entries create the same kind of object, but just the Fake entry has an initialisation
// function, so loading and unloading record one call each.
const CFactoryTemplate kTable[] = {
    {L"Other", &kOtherClass, CreateFake, nullptr, nullptr},
    {L"Fake", &kFakeClass, CreateFake, RecordInit, nullptr},
};

// An outer object that only counts its references, for aggregation.
class Outer : public IUnknown {
public:
    // Refuses every interface, so an aggregated object gets nothing from its outer but reference
    // counting.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++Refs; }
    // Reaching zero deletes nothing, since the tests keep this object on the stack.
    STDMETHODIMP_(ULONG) Release() override { return --Refs; }
    ULONG Refs = 1;
};

class ClassFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Creation = {};
        FakeObject::Alive = 0;
        // Needs no live objects and no server locks, both of which are counted for the whole
        // module and would carry over from an earlier test.
        ASSERT_EQ(ModuleCanUnloadNow(), S_OK) << "a previous test left an object alive";
    }
    // Runs after the test body, when its local references have already let go of their objects.
    void TearDown() override { EXPECT_EQ(FakeObject::Alive, 0); }

    ComRef<IClassFactory> Factory() {
        ComRef<IClassFactory> factory;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. Each factory handed out counts as a live object of the module until it
        // is released.
        EXPECT_EQ(ModuleGetClassObject(kTable, kFakeClass, IID_IClassFactory,
                                       reinterpret_cast<void**>(factory.Out())),
                  S_OK);
        return factory;
    }
};

struct LookupCase {
    const char* Name;
    const CLSID* Class;
    const IID* Interface;
    HRESULT Expected;
};

// The interface is checked before the class: an unknown class together with IPersist gives
// E_NOINTERFACE and not CLASS_E_CLASSNOTAVAILABLE.
TEST_F(ClassFactoryTest, GetClassObjectAnswersByInterfaceThenClass) {
    const LookupCase cases[] = {
        {"class factory", &kFakeClass, &IID_IClassFactory, S_OK},
        {"unknown", &kFakeClass, &IID_IUnknown, S_OK},
        {"second entry of the table", &kOtherClass, &IID_IClassFactory, S_OK},
        {"another interface", &kFakeClass, &IID_IPersist, E_NOINTERFACE},
        {"another interface wins over an unknown class", &GUID_NULL, &IID_IPersist, E_NOINTERFACE},
        {"class not in the table", &GUID_NULL, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts as a non-null value, so a failing call passes only if it writes null itself.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(ModuleGetClassObject(kTable, *c.Class, *c.Interface, &out), c.Expected);
        if (c.Expected == S_OK) {
            ASSERT_NE(out, nullptr);
            // Release returns the references that remain, so 0 proves there was just one and also
            // destroys the factory, which the unload check at the end relies on.
            EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u) << "one reference handed out";
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(ModuleGetClassObject(kTable, kFakeClass, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
}

TEST_F(ClassFactoryTest, FactoryKeepsComIdentity) {
    ComRef<IUnknown> asUnknown;
    ASSERT_EQ(ModuleGetClassObject(kTable, kFakeClass, IID_IUnknown,
                                   reinterpret_cast<void**>(asUnknown.Out())),
              S_OK);
    ComRef<IClassFactory> factory;
    ASSERT_EQ(asUnknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(factory.Out())),
              S_OK);
    ComRef<IUnknown> again;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(again.Out())), S_OK);
    // COM requires that asking any interface of an object for IUnknown gives the same pointer,
    // here after a detour through IClassFactory.
    EXPECT_EQ(again.Get(), asUnknown.Get());
}

TEST_F(ClassFactoryTest, CreateInstanceGivesTheRequestedInterface) {
    auto factory = Factory();
    ComRef<IPersist> object;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(object.Out())),
        S_OK);
    CLSID clsid{};
    ASSERT_EQ(object->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kFakeClass);
    EXPECT_EQ(FakeObject::LastOuter, nullptr);
    EXPECT_EQ(FakeObject::Alive, 1);
    // The added reference lets the count be read from Release without destroying the object.
    object->AddRef();
    EXPECT_EQ(object->Release(), 1u) << "the caller holds the only reference";
    object.Reset();
    EXPECT_EQ(FakeObject::Alive, 0);
}

struct CreateCase {
    const char* Name;
    bool Aggregate;
    const IID* Interface;
    Creation Behaviour;
    HRESULT Expected;
};

TEST_F(ClassFactoryTest, CreateInstanceFailuresLeaveNoObject) {
    const CreateCase cases[] = {
        {"aggregation asks for another interface than IUnknown",
         true,
         &IID_IPersist,
         {},
         E_NOINTERFACE},
        {"object lacks the interface", false, &IID_IClassFactory, {}, E_NOINTERFACE},
        {"construction reports a failure", false, &IID_IPersist, {E_FAIL, false}, E_FAIL},
        {"construction reports out of memory",
         false,
         &IID_IUnknown,
         {E_OUTOFMEMORY, false},
         E_OUTOFMEMORY},
        {"allocation fails", false, &IID_IPersist, {S_OK, true}, E_OUTOFMEMORY},
    };
    auto factory = Factory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g_Creation = c.Behaviour;
        // A fresh outer object for each case, starting at one reference, so a reference left
        // behind by one case cannot hide in the next.
        Outer outer;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(c.Aggregate ? &outer : nullptr, *c.Interface, &out),
                  c.Expected);
        EXPECT_EQ(out, nullptr);
        // In the cases where an object was built before the failure, it must be gone by the time
        // the call returns.
        EXPECT_EQ(FakeObject::Alive, 0);
        EXPECT_EQ(outer.Refs, 1u);
    }
    // g_Creation still holds the last case, a failed allocation, so E_POINTER shows that the null
    // pointer is reported ahead of that failure.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
}

TEST_F(ClassFactoryTest, AggregatedObjectDelegatesToItsOuter) {
    auto factory = Factory();
    // Declared before the inner reference, so it is destroyed after it, even if an ASSERT ends the
    // test early.
    Outer outer;
    ComRef<IUnknown> inner;
    // An aggregated object may be asked for IUnknown alone, as the outer object needs the inner
    // unknown to control its lifetime.
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(inner.Out())),
              S_OK);
    EXPECT_EQ(FakeObject::LastOuter, &outer);
    // The inner unknown hands out IPersist, whose IUnknown is the outer object's.
    IPersist* persist = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(outer.Refs, 2u) << "the reference of the query went to the outer object";
    // Goes to the outer object like the AddRef before it, taking its count from 2 back to 1. The
    // inner object stays alive through the reference in inner.
    persist->Release();
    EXPECT_EQ(outer.Refs, 1u);
    inner.Reset();
    EXPECT_EQ(FakeObject::Alive, 0);
}

TEST_F(ClassFactoryTest, CanUnloadOnlyWithoutObjectsAndLocks) {
    EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
    auto factory = Factory();
    EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE) << "a live factory is an object of the module";

    ComRef<IPersist> object;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(object.Out())),
        S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    // The locks belong to the module and not to the factory that set them, so they remain after it
    // is gone.
    factory.Reset();
    EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE) << "object alive and server locked";
    object.Reset();
    EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE) << "server locked twice";

    // Any factory can undo the locks, but getting one makes another live object, so it has to be
    // released as well before the module may unload.
    ComRef<IClassFactory> unlocker = Factory();
    ASSERT_EQ(unlocker->LockServer(FALSE), S_OK);
    ASSERT_EQ(unlocker->LockServer(FALSE), S_OK);
    EXPECT_EQ(ModuleCanUnloadNow(), S_FALSE) << "the unlocking factory is still alive";
    unlocker.Reset();
    EXPECT_EQ(ModuleCanUnloadNow(), S_OK);
}

TEST_F(ClassFactoryTest, LoadAndUnloadRunEveryInitialisationFunction) {
    // The list is global and nothing else empties it, so calls from earlier activity are dropped
    // first.
    g_InitCalls.clear();
    // The address serves as a recognisable handle value that ModuleInstance must give back.
    auto* handle = reinterpret_cast<HINSTANCE>(&g_InitCalls);
    ModuleProcessAttach(handle, kTable);
    EXPECT_EQ(ModuleInstance(), handle);
    ModuleProcessDetach(kTable);
    const std::vector<std::pair<BOOL, const CLSID*>> expected = {{TRUE, &kFakeClass},
                                                                 {FALSE, &kFakeClass}};
    EXPECT_EQ(g_InitCalls, expected);
}

}  // namespace

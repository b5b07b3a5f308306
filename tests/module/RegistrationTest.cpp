// Registration and unregistration of the module against the native registry and filter mapper,
// and the entry points over the real class table.
#include "module/DllEntry.h"
#include "module/ModuleSupport.h"
#include "realmedia/splitter/RMSplitterGuids.h"
#include "tests/module/ModuleTestSupport.h"
#include "host/ComRef.h"

using namespace module_test;
using native_system::RegistrySnapshot;

namespace {

// These tests call the module's exported entry points and then read the registry or the returned
// COM objects to see what happened. The fixture empties the registry before each test, so a test
// first seeds the keys, write denials or mapper availability it needs and only then registers.
// Registration runs in a fixed order: signature keys, then the class key, then the filter mapper.
// The failure tests rely on that order, because the keys present afterwards show how far the run
// got. Unregistration is held to a different rule: it carries on past a failing step and still
// returns the error.
class RegistrationTest : public ModuleRegistryTest {
protected:
    // The extension keys another source filter left, and one that is not ours.
    static void SeedExtensions() {
        // Registration must delete the first three; .MP3 is the control that shows the deletion is
        // not wider than that.
        for (const wchar_t* extension : {L".RM", L".RMVB", L".RAM", L".MP3"}) {
            WriteString(kExtensions + L"\\" + extension, L"Source Filter",
                        L"{E436EBB5-524F-11CE-9F53-0020AF0BA770}");
        }
        // Seeded so that its absence after registration proves a deletion; on an empty registry
        // the check would hold without one.
        WriteString(kNullMajorSignatureKey, L"0", L"0,4,,2E524D46");
    }
};

TEST_F(RegistrationTest, RegisterWritesSignatureServerAndFilter) {
    SeedExtensions();
    ASSERT_EQ(DllRegisterServer(), S_OK);

    // The whole map is compared, so an extra value under the key fails as surely as a missing or
    // altered one.
    EXPECT_EQ(SignatureValues(), kSignatureValues);
    EXPECT_FALSE(KeyExists(kNullMajorSignatureKey));
    for (const wchar_t* extension : {L".RM", L".RMVB", L".RAM"}) {
        EXPECT_FALSE(KeyExists(kExtensions + L"\\" + extension)) << extension;
    }
    EXPECT_TRUE(KeyExists(kExtensions + L"\\.MP3"));

    const auto classKey = ClassKey(kBuiltInClass);
    EXPECT_EQ(ReadString(classKey, L""), kFilterName);
    EXPECT_EQ(ReadString(classKey + L"\\InprocServer32", L""), ModuleFileNameW(ModuleInstance()));
    EXPECT_EQ(ReadString(classKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");

    const auto entry = MapperEntry(kBuiltInClass);
    EXPECT_EQ(ReadString(entry, L"FriendlyName"), kFilterName);
    EXPECT_EQ(ReadString(entry, L"CLSID"), kBuiltInClass);
    EXPECT_EQ(ReadDword(entry, L"Merit"), 0x600000u);
}

TEST_F(RegistrationTest, FilterMapperGetsBothPins) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const auto pins = MapperEntry(kBuiltInClass) + L"\\Pins";
    struct PinCase {
        const wchar_t* Name;
        DWORD Output;
    };
    for (const PinCase& pin : {PinCase{L"Input", 0}, PinCase{L"Output", 1}}) {
        SCOPED_TRACE(testing::Message() << pin.Name);
        const auto key = pins + L"\\" + pin.Name;
        EXPECT_EQ(ReadDword(key, L"Output"), pin.Output);
        // ReadDword yields nothing for a missing value, so comparing with 0 requires each flag to
        // be written explicitly.
        for (const wchar_t* flag : {L"Rendered", L"Zero", L"Many"}) {
            EXPECT_EQ(ReadDword(key, flag), 0u) << flag;
        }
        EXPECT_EQ(ReadString(key, L"ConnectsToFilter"), L"{00000000-0000-0000-0000-000000000000}");
        EXPECT_FALSE(ReadString(key, L"ConnectsToPin"));
    }
    // Media types sit in numbered subkeys starting at 0000. With 0000 present and 0001 absent, the
    // input pin has exactly one type: the same major type the signature is filed under, with a
    // null subtype. The output pin declares none, so its Types key must not exist.
    EXPECT_EQ(ReadString(pins + L"\\Input\\Types\\0000", L"Major"),
              L"{E436EB83-524F-11CE-9F53-0020AF0BA770}");
    EXPECT_EQ(ReadString(pins + L"\\Input\\Types\\0000", L"Minor"),
              L"{00000000-0000-0000-0000-000000000000}");
    EXPECT_FALSE(KeyExists(pins + L"\\Input\\Types\\0001"));
    EXPECT_FALSE(KeyExists(pins + L"\\Output\\Types"));
}

// The second run finds the extension keys already gone and its own keys already there. It must
// accept both, and the full snapshots would differ if it added anything, such as a second media
// type under a pin.
TEST_F(RegistrationTest, RegisteringTwiceGivesTheSameState) {
    SeedExtensions();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const RegistrySnapshot once = native_system::SnapshotRegistry();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(native_system::SnapshotRegistry(), once);
}

TEST_F(RegistrationTest, UnregisterRemovesSignatureServerAndFilter) {
    SeedExtensions();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);

    EXPECT_FALSE(KeyExists(kSignatureKey));
    // Only the subtype key is removed; the major type key above it is shared with other formats.
    EXPECT_TRUE(KeyExists(kSignatureParent));
    EXPECT_FALSE(KeyExists(ClassKey(kBuiltInClass)));
    EXPECT_FALSE(KeyExists(MapperEntry(kBuiltInClass)));
    // The extension keys stay deleted.
    EXPECT_FALSE(KeyExists(kExtensions + L"\\.RM"));
    EXPECT_TRUE(KeyExists(kExtensions + L"\\.MP3"));
}

TEST_F(RegistrationTest, UnregisterWithNothingRegisteredSucceeds) {
    // An unrelated class gives the snapshot some content, so the test shows that missing keys are
    // no error and also that nothing else is touched.
    WriteString(L"CLSID\\{00000000-0000-0000-C000-000000000046}", L"", L"unrelated");
    const RegistrySnapshot before = native_system::SnapshotRegistry();
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(native_system::SnapshotRegistry(), before);
}

TEST_F(RegistrationTest, UnregisterKeepsOtherClassesAndSubtypes) {
    // Same major type as the signature but another subtype: deleting the parent key instead of the
    // one subtype would lose it.
    const std::wstring otherSubtype =
        kSignatureParent + L"\\{E436EB84-524F-11CE-9F53-0020AF0BA770}";
    WriteString(otherSubtype, L"0", L"0,4,,52494646");
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ReadString(otherSubtype, L"0"), L"0,4,,52494646");
}

TEST_F(RegistrationTest, SignatureFailuresDoNotStopRegistration) {
    // The denial makes the signature step fail, yet the result is S_OK and both later steps leave
    // their keys.
    native_system::DenyRegistryWrites(L"Media Type");
    EXPECT_EQ(DllRegisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(kSignatureKey));
    EXPECT_EQ(ReadString(ClassKey(kBuiltInClass), L""), kFilterName);
    EXPECT_TRUE(KeyExists(MapperEntry(kBuiltInClass)));
}

TEST_F(RegistrationTest, ServerKeyFailureIsReturnedAndStopsBeforeTheMapper) {
    native_system::DenyRegistryWrites(ClassKey(kBuiltInClass));
    // The Win32 code comes back wrapped as an HRESULT: ERROR_ACCESS_DENIED is 5, which gives
    // 0x80070005.
    EXPECT_EQ(DllRegisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(KeyExists(ClassKey(kBuiltInClass)));
    EXPECT_FALSE(KeyExists(MapperEntry(kBuiltInClass)));
    EXPECT_TRUE(KeyExists(kSignatureKey)) << "the signature step ran first";
}

TEST_F(RegistrationTest, FilterMapperFailureIsReturned) {
    // This path ends in the class id but lies under the mapper category's key, so the class key
    // itself stays writable.
    native_system::DenyRegistryWrites(MapperEntry(kBuiltInClass));
    EXPECT_EQ(DllRegisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(KeyExists(MapperEntry(kBuiltInClass)));
}

TEST_F(RegistrationTest, UnregisterFailureIsReturnedAndTheRestStillRemoved) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // Denied only after a successful registration, so there is an entry whose removal can fail.
    native_system::DenyRegistryWrites(MapperEntry(kBuiltInClass));
    EXPECT_EQ(DllUnregisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(KeyExists(MapperEntry(kBuiltInClass)));
    EXPECT_FALSE(KeyExists(ClassKey(kBuiltInClass)));
    EXPECT_FALSE(KeyExists(kSignatureKey));
}

TEST_F(RegistrationTest, LegacyFilterMapperWhenTheNewOneIsMissing) {
    // The first flag is the newer mapper, the second the legacy one, which keeps its entries under
    // Filter instead of the category's Instance key.
    native_system::SetFilterMappersAvailable(false, true);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(MapperEntry(kBuiltInClass)));
    const std::wstring legacy = L"Filter\\" + kBuiltInClass;
    EXPECT_EQ(ReadString(legacy, L"FriendlyName"), kFilterName);
    EXPECT_EQ(ReadDword(legacy, L"Merit"), 0x600000u);
    EXPECT_EQ(ReadDword(legacy + L"\\Pins\\Output", L"Output"), 1u);
    EXPECT_EQ(ReadString(legacy + L"\\Pins\\Input\\Types\\0000", L"Major"),
              L"{E436EB83-524F-11CE-9F53-0020AF0BA770}");

    const RegistrySnapshot once = native_system::SnapshotRegistry();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(native_system::SnapshotRegistry(), once);

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(legacy));
    EXPECT_FALSE(KeyExists(ClassKey(kBuiltInClass)));
}

TEST_F(RegistrationTest, NoFilterMapperAtAllIsAFailure) {
    native_system::SetFilterMappersAvailable(false, false);
    EXPECT_EQ(DllRegisterServer(), REGDB_E_CLASSNOTREG);
    // The missing mapper is reported here too, but the class key is removed all the same.
    EXPECT_EQ(DllUnregisterServer(), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(KeyExists(ClassKey(kBuiltInClass))) << "the class key still goes";
}

TEST_F(RegistrationTest, ServesTheSplitterUnderItsBuiltInClass) {
    ComRef<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_RealMediaSplitter, IID_IClassFactory,
                                reinterpret_cast<void**>(factory.Out())),
              S_OK);
    ComRef<IBaseFilter> filter;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.Out())),
        S_OK);
    CLSID clsid{};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_RealMediaSplitter);

    // The factory and the filter each keep the module loaded. Releasing the factory first shows
    // that the filter alone is enough, and S_OK may come only after the last release.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    factory.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the filter is alive";
    filter.Reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    void* out = nullptr;
    // The class is checked before the interface: an unserved class gives
    // CLASS_E_CLASSNOTAVAILABLE, a served one asked for an unsupported interface gives
    // E_NOINTERFACE.
    EXPECT_EQ(DllGetClassObject(CLSID_AsyncReader, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(DllGetClassObject(CLSID_RealMediaSplitter, IID_IBaseFilter, &out), E_NOINTERFACE);
}

TEST_F(RegistrationTest, AggregatedSplitter) {
    ComRef<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_RealMediaSplitter, IID_IClassFactory,
                                reinterpret_cast<void**>(factory.Out())),
              S_OK);
    // The outer object here is the filter's own owner: a second filter stands in for it.
    ComRef<IUnknown> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(outer.Out())),
              S_OK);
    void* out = nullptr;
    // COM lets an aggregating caller ask only for IUnknown at creation, since that is the one
    // pointer that reaches the inner object's own reference count.
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IBaseFilter, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ComRef<IUnknown> inner;
    ASSERT_EQ(
        factory->CreateInstance(outer.Get(), IID_IUnknown, reinterpret_cast<void**>(inner.Out())),
        S_OK);
    // Declared after outer and inner so that it is released before them; its reference counting
    // goes to the outer object, which must still be alive then.
    ComRef<IBaseFilter> filter;
    ASSERT_EQ(inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.Out())), S_OK);
    ComRef<IUnknown> identity;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Out())), S_OK);
    EXPECT_EQ(identity.Get(), outer.Get()) << "the aggregated filter answers for its outer object";
}

}  // namespace

// The INI file beside the module: where it is looked for, and what each setting does to the class
// table, the class lookup and registration.
#include "module/Configuration.h"
#include "module/DllEntry.h"
#include "module/ModuleSupport.h"
#include "realmedia/splitter/RMSplitterGuids.h"
#include "tests/module/ModuleTestSupport.h"
#include "host/ComRef.h"

using namespace module_test;

namespace {

// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
constexpr CLSID kConfiguredClass = {
    0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
// The same class in the form used for registry keys, with braces and upper-case digits. The Guid
// setting takes it without the braces.
const std::wstring kConfiguredClassText = L"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

// The extension is cut at the last dot of the file name, and dots in folder names do not count:
// dir.with.dots\module gets .ini appended, while splitter.tar.ax loses just .ax. Slash, backslash
// and a drive's colon all end the folder part.
TEST(ConfigurationPathTest, BaseNameWithIniBesideTheModule) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Program Files\\Filters\\RealMediaSplitter.ax",
         "C:\\Program Files\\Filters\\RealMediaSplitter.ini"},
        {"/usr/lib/rms/librealmedia.so", "/usr/lib/rms/librealmedia.ini"},
        {"Z:\\dir.with.dots\\module", "Z:\\dir.with.dots\\module.ini"},
        {"D:\\a\\splitter.tar.ax", "D:\\a\\splitter.tar.ini"},
        {"C:splitter.ax", "C:splitter.ini"},
        {"splitter.ax", "splitter.ini"},
        {"/mixed\\sep/x.ax", "/mixed\\sep/x.ini"},
    };
    for (const auto& [module, ini] : cases) {
        EXPECT_EQ(ConfigurationPath(module), ini) << module;
    }
}

TEST(ConfigurationPathTest, LongModulePathIsKeptWhole) {
    // Far beyond the 260 characters of MAX_PATH, so a path buffer of fixed size would cut it.
    const std::string folder = "C:\\" + std::string(5000, 'd') + "\\";
    EXPECT_EQ(ConfigurationPath(folder + "RealMediaSplitter.ax"), folder + "RealMediaSplitter.ini");
}

class ConfigurationTest : public ModuleRegistryTest {
protected:
    // Refers to the live table entry, so each call sees what the latest configuration left there.
    static const CFactoryTemplate& Entry() { return g_Templates[0]; }

    static HRESULT GetFactory(REFCLSID clsid, ComRef<IClassFactory>* factory) {
        return DllGetClassObject(clsid, IID_IClassFactory,
                                 reinterpret_cast<void**>(factory->Out()));
    }
};

TEST_F(ConfigurationTest, NoFileKeepsTheBuiltInEntry) {
    ConfigureClassTable((Folder.Path / "missing.ini").string());
    EXPECT_EQ(std::wstring(Entry().m_Name), kFilterName);
    EXPECT_EQ(*Entry().m_ClsID, CLSID_RealMediaSplitter);
    // Compares pointers: without a file the entry still refers to the built-in setup record and
    // not to a copy.
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter, BuiltInTemplate().m_pAMovieSetup_Filter);
}

TEST_F(ConfigurationTest, FilesWithoutSettingsKeepEveryBuiltInValue) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"no Filter section",
         "[Other]\nName=Elsewhere\nGuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
         "AMFILTER=0\nMerit=1\n"},
        {"empty Filter section", "[Filter]\n[Other]\nMerit=1\n"},
        {"keys before any section", "Name=Nowhere\nMerit=5\n"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        // A reading takes the current values as its defaults, so without going back to the
        // built-in table a case would inherit the settings of the one before.
        Restore();
        Configure(content);
        EXPECT_EQ(std::wstring(Entry().m_Name), kFilterName);
        EXPECT_EQ(*Entry().m_ClsID, CLSID_RealMediaSplitter);
        // The setup record is null when the filter is not to be registered with the filter mapper,
        // so it is checked before it is read.
        ASSERT_NE(Entry().m_pAMovieSetup_Filter, nullptr);
        EXPECT_EQ(Entry().m_pAMovieSetup_Filter->dwMerit, 0x600000u);
        EXPECT_EQ(std::wstring(Entry().m_pAMovieSetup_Filter->strName), kFilterName);

        // Checks the same values again in the registry, where they arrive through the class entry
        // and the filter mapper entry.
        ASSERT_EQ(DllRegisterServer(), S_OK);
        EXPECT_EQ(ReadString(ClassKey(kBuiltInClass), L""), kFilterName);
        EXPECT_EQ(ReadDword(MapperEntry(kBuiltInClass), L"Merit"), 0x600000u);
    }
}

TEST_F(ConfigurationTest, NameOnlyRenamesTheServerAndTheFilter) {
    Configure("[Filter]\nName=Test Splitter\n");
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // One setting reaches two places: the class key's default value and the friendly name in the
    // filter mapper's entry. Merit and pins stay as built in.
    EXPECT_EQ(ReadString(ClassKey(kBuiltInClass), L""), L"Test Splitter");
    EXPECT_EQ(ReadString(MapperEntry(kBuiltInClass), L"FriendlyName"), L"Test Splitter");
    EXPECT_EQ(ReadDword(MapperEntry(kBuiltInClass), L"Merit"), 0x600000u);
    EXPECT_TRUE(KeyExists(MapperEntry(kBuiltInClass) + L"\\Pins\\Input"));
}

TEST_F(ConfigurationTest, NamesAndKeysCompareWithoutCase) {
    // Blanks around the section name, the key and the value are dropped, and so are the quotes
    // around the value. The comment line before the section is passed over.
    Configure("; comment\n  [ fIlTeR ]  \n  nAmE =  \"Quoted Name\"  \nMERIT=7\n");
    EXPECT_EQ(std::wstring(Entry().m_Name), L"Quoted Name");
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter->dwMerit, 7u);
}

TEST_F(ConfigurationTest, NameIsCutTo259Characters) {
    const std::string longName(300, 'n');
    Configure("[Filter]\nName=" + longName + "\n");
    // Of the 300 characters the first 259 remain, which with the terminating null make 260.
    EXPECT_EQ(std::wstring(Entry().m_Name), std::wstring(259, L'n'));
}

TEST_F(ConfigurationTest, NameInTheAnsiCodePage) {
    // In code page 1252 byte E9 is U+00E9 and byte 80 is the euro sign, U+20AC. The second byte
    // tells this code page from Latin-1, where 80 is a control character. The space also ends the
    // first hexadecimal escape.
    Configure("[Filter]\nName=Caf\xE9 \x80\n");
    EXPECT_EQ(std::wstring(Entry().m_Name), L"Caf\u00E9 \u20AC");
}

TEST_F(ConfigurationTest, AmFilterZeroRegistersNoFilterMapperEntry) {
    Configure("[Filter]\nAMFILTER=0\nMerit=5\n");
    // A null setup record is what keeps the filter mapper out of registration; the Merit in the
    // same file then has no effect.
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter, nullptr);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(ReadString(ClassKey(kBuiltInClass), L""), kFilterName);
    EXPECT_EQ(ReadString(ClassKey(kBuiltInClass) + L"\\InprocServer32", L"ThreadingModel"),
              L"Both");
    // The class entry and the file signatures are written whether or not there is a setup record.
    EXPECT_EQ(SignatureValues(), kSignatureValues);
    EXPECT_FALSE(KeyExists(MapperEntry(kBuiltInClass)));
}

TEST_F(ConfigurationTest, AmFilterZeroUnregistersNoFilterMapperEntry) {
    ASSERT_EQ(DllRegisterServer(), S_OK);  // under the built-in configuration
    Configure("[Filter]\nAMFILTER=0\n");
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey(kBuiltInClass)));
    // Unregistering follows the configuration in force, and without a setup record it does not
    // touch the filter mapper. An entry made under an earlier configuration therefore stays.
    EXPECT_TRUE(KeyExists(MapperEntry(kBuiltInClass)));
}

TEST_F(ConfigurationTest, MeritSettings) {
    struct MeritCase {
        const char* Content;
        DWORD Merit;
    };
    // Values are decimal and unsigned: 2097152 is 0x200000, and 4294967295 fills all 32 bits.
    // Reading stops at the first character that is not a digit, so 12abc gives 12 and 0x200000
    // gives 0.
    const MeritCase cases[] = {
        {"[Filter]\nMerit=2097152\n", 0x200000},
        {"[Filter]\nMerit=0\n", 0},  // AMFILTER defaults to the built-in merit, not this one
        {"[Filter]\nAMFILTER=1\nMerit=4194304\n", 0x400000},
        {"[Filter]\nAMFILTER=\nMerit=\n", 0x600000},  // empty values read as absent
        {"[Filter]\nMerit=12abc\n", 12},              // the leading digits
        {"[Filter]\nMerit=0x200000\n", 0},
        {"[Filter]\nMerit=4294967295\n", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Content);
        // Needed above all for the case with empty values, which would otherwise show the merit of
        // the case before it and not the built-in one.
        Restore();
        Configure(c.Content);
        ASSERT_EQ(DllRegisterServer(), S_OK);
        EXPECT_EQ(ReadDword(MapperEntry(kBuiltInClass), L"Merit"), c.Merit);
    }
}

TEST_F(ConfigurationTest, NonNumericAmFilterReadsAsZero) {
    Configure("[Filter]\nAMFILTER=no\n");
    // With no leading digit the value is 0, which has the same effect as AMFILTER=0.
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter, nullptr);
}

TEST_F(ConfigurationTest, GuidReplacesTheServedClass) {
    // Lower-case digits are accepted and give the same class as the upper-case form.
    Configure("[Filter]\nGuid=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n");
    EXPECT_EQ(*Entry().m_ClsID, kConfiguredClass);

    ComRef<IClassFactory> factory;
    ASSERT_EQ(GetFactory(kConfiguredClass, &factory), S_OK);
    // The configured class takes the place of the built-in one in the lookup and is not added
    // beside it.
    EXPECT_EQ(GetFactory(CLSID_RealMediaSplitter, &factory), CLASS_E_CLASSNOTAVAILABLE);

    // The failed lookup above used the same reference, so the factory is fetched again before it
    // is used.
    ASSERT_EQ(GetFactory(kConfiguredClass, &factory), S_OK);
    ComRef<IBaseFilter> filter;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.Out())),
        S_OK);
    CLSID reported{};
    // The setting changes the class that the table serves and registers, while the filter object
    // answers with the class it was built with.
    ASSERT_EQ(filter->GetClassID(&reported), S_OK);
    EXPECT_EQ(reported, CLSID_RealMediaSplitter) << "the filter keeps its built-in identity";
}

TEST_F(ConfigurationTest, GuidRegistersAndUnregistersUnderTheConfiguredClass) {
    Configure("[Filter]\nGuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n");
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(ReadString(ClassKey(kConfiguredClassText), L""), kFilterName);
    EXPECT_EQ(ReadString(MapperEntry(kConfiguredClassText), L"CLSID"), kConfiguredClassText);
    EXPECT_FALSE(KeyExists(ClassKey(kBuiltInClass)));
    EXPECT_FALSE(KeyExists(MapperEntry(kBuiltInClass)));
    EXPECT_EQ(SignatureValues(), kSignatureValues) << "the signatures do not depend on the class";

    // Works on the class in force at the time, so the entries are found because the configuration
    // is still the one they were registered under.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey(kConfiguredClassText)));
    EXPECT_FALSE(KeyExists(MapperEntry(kConfiguredClassText)));
    EXPECT_FALSE(KeyExists(kSignatureKey));
}

TEST_F(ConfigurationTest, InvalidGuidKeepsTheCurrentClass) {
    // A valid value has exactly 36 characters, hexadecimal groups of 8, 4, 4, 4 and 12 joined by
    // hyphens. Each entry breaks one part of that form, and the empty one counts as absent.
    const char* cases[] = {
        "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}",    // braces included
        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F",       // 35 characters
        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F00",     // 37 characters
        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0AAAA",  // longer than is read
        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG",      // not a hex digit
        "0F1E2D3C+4B5A-6978-8796-A5B4C3D2E1F0",      // separator
        "",
    };
    for (const char* value : cases) {
        SCOPED_TRACE(value);
        Restore();
        // The name stands beside the bad Guid to show that one rejected value does not end the
        // reading.
        Configure(std::string("[Filter]\nName=Renamed\nGuid=") + value + "\n");
        EXPECT_EQ(*Entry().m_ClsID, CLSID_RealMediaSplitter);
        EXPECT_EQ(std::wstring(Entry().m_Name), L"Renamed") << "the other settings still apply";
        ComRef<IClassFactory> factory;
        EXPECT_EQ(GetFactory(CLSID_RealMediaSplitter, &factory), S_OK);
    }
}

TEST_F(ConfigurationTest, InvalidGuidAfterAValidOneKeepsTheConfiguredClass) {
    Configure("[Filter]\nGuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n");
    // There is no Restore between the two readings, so the class to fall back on is the one from
    // the first file and not the built-in one.
    Configure("[Filter]\nGuid=not a class identifier\n");
    EXPECT_EQ(*Entry().m_ClsID, kConfiguredClass);
}

TEST_F(ConfigurationTest, ConfiguredValuesAreTheDefaultsOfTheNextReading) {
    Configure("[Filter]\nName=First\nGuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\nMerit=9\n");
    // The section is there but sets nothing, so each value checked below comes from the first
    // reading.
    Configure("[Filter]\n");
    EXPECT_EQ(std::wstring(Entry().m_Name), L"First");
    EXPECT_EQ(*Entry().m_ClsID, kConfiguredClass);
    ASSERT_NE(Entry().m_pAMovieSetup_Filter, nullptr);
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter->dwMerit, 9u);
    // The setup record carries its own class pointer, which has to follow the configured class, or
    // the filter mapper entry would be made for another class than the served one.
    EXPECT_EQ(*Entry().m_pAMovieSetup_Filter->clsID, kConfiguredClass);
    // The pin descriptions are not configurable and are carried over from the built-in record.
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter->nPins, 2u);

    // Without a setup record the filter settings are not read again.
    Configure("[Filter]\nAMFILTER=0\n");
    // The previous reading dropped the record, and with it the values that AMFILTER=1 would have
    // to build on, so the entry stays without one.
    Configure("[Filter]\nAMFILTER=1\nMerit=3\n");
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter, nullptr);
}

// The loader's path of the test program stands for the module's: the file is looked for beside it.
TEST_F(ConfigurationTest, LoadReadsTheFileBesideTheModule) {
    auto* handle = reinterpret_cast<HINSTANCE>(&g_Templates);
    const std::string modulePath = ModuleFileNameA(handle);
    // An empty path would make the calls to front and the path rule below meaningless, so the test
    // ends here.
    ASSERT_FALSE(modulePath.empty());
    ASSERT_EQ(modulePath.front(), '/');
    const std::string iniPath = ConfigurationPath(modulePath);
    // Removed however the test ends, so that no other run finds it.
    struct RemoveAtExit {
        std::string Path;
        ~RemoveAtExit() {
            std::error_code ignored;
            // The overload with an error code does not throw on a failed removal. An exception
            // leaving a destructor would terminate the program.
            std::filesystem::remove(Path, ignored);
        }
    } removeAtExit{iniPath};
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before DllMain reads it.
    std::ofstream(iniPath) << "[Filter]\nName=Loaded\nGuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n";
    EXPECT_TRUE(iniPath.ends_with("/module_tests.ini")) << iniPath;
    // Attaching both stores the module handle and applies the file, which the following checks
    // look at in turn.
    ASSERT_EQ(DllMain(handle, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(ModuleInstance(), handle);
    EXPECT_EQ(std::wstring(Entry().m_Name), L"Loaded");
    ComRef<IClassFactory> factory;
    EXPECT_EQ(GetFactory(kConfiguredClass, &factory), S_OK);

    // Unload reads the file again, with the configured values as the defaults.
    std::ofstream(iniPath) << "[Filter]\nMerit=5\n";
    // The file was overwritten and now holds just Merit, so the name and class below can come from
    // nothing but the values already in the table, while a merit of 5 proves that the file was
    // read again.
    ASSERT_EQ(DllMain(handle, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(std::wstring(Entry().m_Name), L"Loaded");
    EXPECT_EQ(*Entry().m_ClsID, kConfiguredClass);
    ASSERT_NE(Entry().m_pAMovieSetup_Filter, nullptr);
    EXPECT_EQ(Entry().m_pAMovieSetup_Filter->dwMerit, 5u);
}

}  // namespace

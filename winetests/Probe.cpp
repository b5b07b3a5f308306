// Looks at the registered module the way a DirectShow application would, and prints what it finds
// one fact a line for scripts/wine-tests.sh:
//   rms-wine-probe mapper             filters the filter mapper offers for a RealMedia stream
//   input:
//                                     FILTER <clsid> <merit in hex> <friendly name>
//   rms-wine-probe create PATH CLSID  loads the module itself and asks it for the class:
//                                     GETCLASSOBJECT, CREATE, CLASSID, PIN, CANUNLOAD lines
//   rms-wine-probe cocreate CLSID     creates the class through COM and the registry:
//                                     COCREATE, MODULE (the file COM loaded), CLASSID lines
//   rms-wine-probe source FILE        the source filter the graph manager's AddSourceFilter
//                                     chooses for the file, and what its output offers:
//                                     ADDSOURCE, SOURCE <clsid>, TYPE <major> <subtype> lines
// Exit status 0 when the probe itself could run, whatever it found.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

#include "winetests/JsonText.h"
#include "winetests/PropertyBagText.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// {57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}
const GUID kRealMediaStreamSubtype = {
    0x57428EC6, 0xC2B2, 0x44A2, {0xAA, 0x9C, 0x28, 0xF0, 0xB6, 0xA5, 0xC4, 0x8E}};

bool ParseGuid(const char* text, CLSID* clsid) {
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 63);
    return SUCCEEDED(CLSIDFromString(wide, clsid));
}

// The merit is the second 32-bit word of the stored filter data.
unsigned long ReadBagMerit(IPropertyBag* bag) {
    VARIANT value;
    VariantInit(&value);
    unsigned long merit = 0xFFFFFFFF;
    if (SUCCEEDED(bag->Read(L"FilterData", &value, nullptr)) && value.vt == (VT_ARRAY | VT_UI1)) {
        void* data = nullptr;
        LONG upper = -1;
        SafeArrayGetUBound(value.parray, 1, &upper);
        if (upper >= 7 && SUCCEEDED(SafeArrayAccessData(value.parray, &data))) {
            DWORD word = 0;
            std::memcpy(&word, static_cast<const BYTE*>(data) + 4, sizeof(word));
            merit = word;
            SafeArrayUnaccessData(value.parray);
        }
    }
    VariantClear(&value);
    return merit;
}

int Mapper() {
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&mapper));
    std::printf("MAPPER 0x%08lX\n", static_cast<unsigned long>(hr));
    if (FAILED(hr)) {
        return 1;
    }
    const GUID input[2] = {MEDIATYPE_Stream, kRealMediaStreamSubtype};
    IEnumMoniker* monikers = nullptr;
    hr = mapper->EnumMatchingFilters(&monikers, 0, FALSE, 0, TRUE, 1, input, nullptr, nullptr,
                                     FALSE, FALSE, 0, nullptr, nullptr, nullptr);
    std::printf("ENUM 0x%08lX\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr) && monikers != nullptr) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                                 reinterpret_cast<void**>(&bag)))) {
                std::printf("FILTER %s 0x%lX %s\n", BagString(bag, L"CLSID").c_str(),
                            ReadBagMerit(bag), BagString(bag, L"FriendlyName").c_str());
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    mapper->Release();
    return 0;
}

void PrintFilter(IBaseFilter* filter) {
    CLSID clsid{};
    filter->GetClassID(&clsid);
    std::printf("CLASSID %s\n", GuidText(clsid).c_str());
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(filter->EnumPins(&pins))) {
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_INFO info{};
            if (SUCCEEDED(pin->QueryPinInfo(&info))) {
                std::printf("PIN %s %s\n", Utf8(info.achName).c_str(),
                            info.dir == PINDIR_INPUT ? "input" : "output");
                if (info.pFilter != nullptr) {
                    info.pFilter->Release();
                }
            }
            pin->Release();
        }
        pins->Release();
    }
}

int Create(const char* path, REFCLSID clsid) {
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        std::printf("LOAD failed %lu\n", GetLastError());
        return 1;
    }
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(WINAPI*)();
    // FARPROC is a generic function pointer: through void (*)() the cast is a plain one.
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    auto canUnloadNow = reinterpret_cast<CanUnloadNow>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
    if (getClassObject == nullptr || canUnloadNow == nullptr) {
        std::printf("EXPORTS missing\n");
        return 1;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    std::printf("GETCLASSOBJECT 0x%08lX\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) {
        IBaseFilter* filter = nullptr;
        hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
        std::printf("CREATE 0x%08lX\n", static_cast<unsigned long>(hr));
        factory->Release();
        if (SUCCEEDED(hr)) {
            PrintFilter(filter);
            std::printf("CANUNLOAD 0x%08lX\n", static_cast<unsigned long>(canUnloadNow()));
            filter->Release();
        }
    }
    std::printf("CANUNLOAD 0x%08lX\n", static_cast<unsigned long>(canUnloadNow()));
    FreeLibrary(module);
    return 0;
}

// The file of the module whose code an object runs: the one holding its interface table.
std::string ModuleOf(IUnknown* object) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    const auto* table = *reinterpret_cast<const char* const*>(object);
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            table, &module) ||
        GetModuleFileNameA(module, path, MAX_PATH) == 0) {
        return "unknown";
    }
    return path;
}

int CoCreate(REFCLSID clsid) {
    IBaseFilter* filter = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        reinterpret_cast<void**>(&filter));
    std::printf("COCREATE 0x%08lX\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) {
        std::printf("MODULE %s\n", ModuleOf(filter).c_str());
        PrintFilter(filter);
        filter->Release();
    }
    return 0;
}

void PrintOutputTypes(IBaseFilter* filter) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) {
        return;
    }
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        IEnumMediaTypes* types = nullptr;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
            SUCCEEDED(pin->EnumMediaTypes(&types))) {
            AM_MEDIA_TYPE* type = nullptr;
            while (types->Next(1, &type, nullptr) == S_OK) {
                std::printf("TYPE %s %s\n", GuidText(type->majortype).c_str(),
                            GuidText(type->subtype).c_str());
                CoTaskMemFree(type->pbFormat);
                if (type->pUnk != nullptr) {
                    type->pUnk->Release();
                }
                CoTaskMemFree(type);
            }
            types->Release();
        }
        pin->Release();
    }
    pins->Release();
}

// What a player's RenderFile starts with: the graph manager picks the source filter by the
// file's protocol, extension or byte signature.
int Source(const char* file) {
    IGraphBuilder* graph = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) {
        std::printf("GRAPH 0x%08lX\n", static_cast<unsigned long>(hr));
        return 1;
    }
    IBaseFilter* source = nullptr;
    hr = graph->AddSourceFilter(Wide(file).c_str(), L"Source", &source);
    std::printf("ADDSOURCE 0x%08lX\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) {
        CLSID clsid{};
        source->GetClassID(&clsid);
        std::printf("SOURCE %s\n", GuidText(clsid).c_str());
        PrintOutputTypes(source);
        source->Release();
    }
    graph->Release();
    return 0;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: rms-wine-probe mapper | create PATH CLSID | cocreate CLSID | source FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    CLSID clsid{};
    if ((command == "create" && (argc != 4 || !ParseGuid(argv[3], &clsid))) ||
        (command == "cocreate" && (argc != 3 || !ParseGuid(argv[2], &clsid))) ||
        (command == "source" && argc != 3)) {
        return Usage();
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::printf("COINIT failed\n");
        return 1;
    }
    int status = 2;
    if (command == "mapper") {
        status = Mapper();
    } else if (command == "create") {
        status = Create(argv[2], clsid);
    } else if (command == "cocreate") {
        status = CoCreate(clsid);
    } else if (command == "source") {
        status = Source(argv[2]);
    } else {
        Usage();
    }
    std::fflush(stdout);
    CoUninitialize();
    return status;
}

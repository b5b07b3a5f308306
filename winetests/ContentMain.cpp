// What a player reads through the splitter's IAMMediaContent, for scripts/wine-content-tests.sh:
// the system's graph manager with the system's File Source (Async.) for one file and the
// splitter created through COM from its registered class. The four content getters are asked
// before the File Source is connected to the splitter, while it is, and after it was
// disconnected again.
//   rms-wine-content FILE CLSID
// Prints JSON lines:
//   {"event":"codepage","acp":N}                      the system's ANSI code page
//   {"event":"connect","result":"0x..."}              ConnectDirect, File Source to splitter
//   {"event":"typeinfo","result":"0x...","count":N}   IDispatch::GetTypeInfoCount
//   {"state":S,"field":F,"result":"0x...","text":T}   S: unconnected, connected, disconnected;
//                                                     F: title, authorName, copyright,
//                                                     description; T: UTF-8, or null
// Errors print {"event":"error","what":...,"result":...}; the exit status is then 1 (2 for a
// usage error).
#include "host/ComRef.h"
#include "winetests/GraphObjects.h"
#include "winetests/JsonText.h"

#include <dshow.h>
#include <qnetwork.h>

#include <cstdio>
#include <string>

namespace {

int Error(const std::string& what, HRESULT hr) {
    std::printf("{\"event\":\"error\",\"what\":%s,\"result\":\"%s\"}\n", JsonString(what).c_str(),
                HResultText(hr).c_str());
    return 1;
}

void PrintAnswers(IAMMediaContent* content, const char* state) {
    struct Field {
        const char* Name;
        decltype(&IAMMediaContent::get_Title) Get;
    };
    const Field fields[] = {{"title", &IAMMediaContent::get_Title},
                            {"authorName", &IAMMediaContent::get_AuthorName},
                            {"copyright", &IAMMediaContent::get_Copyright},
                            {"description", &IAMMediaContent::get_Description}};
    for (const Field& field : fields) {
        BSTR text = nullptr;
        const HRESULT hr = (content->*field.Get)(&text);
        std::printf("{\"state\":\"%s\",\"field\":\"%s\",\"result\":\"%s\",\"text\":%s}\n", state,
                    field.Name, HResultText(hr).c_str(),
                    text ? JsonString(Utf8(text)).c_str() : "null");
        SysFreeString(text);
    }
}

int Run(const std::wstring& file, REFCLSID splitterClass) {
    std::printf("{\"event\":\"codepage\",\"acp\":%u}\n", GetACP());
    ComRef<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(graph.Out()));
    if (FAILED(hr)) {
        return Error("create the graph manager", hr);
    }
    ComRef<IBaseFilter> source, splitter;
    if (FAILED(hr = AddFilter(graph.Get(), CLSID_AsyncReader, L"File Source", source))) {
        return Error("add the File Source (Async.)", hr);
    }
    ComRef<IFileSourceFilter> loader;
    source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(loader.Out()));
    if (!loader || FAILED(hr = loader->Load(file.c_str(), nullptr))) {
        return Error("load the file", loader ? hr : E_NOINTERFACE);
    }
    if (FAILED(hr = AddFilter(graph.Get(), splitterClass, L"Splitter", splitter))) {
        return Error("add the splitter", hr);
    }
    ComRef<IAMMediaContent> content;
    if (FAILED(hr = splitter->QueryInterface(IID_IAMMediaContent,
                                             reinterpret_cast<void**>(content.Out())))) {
        return Error("query IAMMediaContent", hr);
    }
    PrintAnswers(content.Get(), "unconnected");
    ComRef<IPin> output = FindFreePin(source.Get(), PINDIR_OUTPUT);
    ComRef<IPin> input = FindFreePin(splitter.Get(), PINDIR_INPUT);
    if (!output || !input) {
        return Error("find the pins to connect", E_FAIL);
    }
    hr = graph->ConnectDirect(output.Get(), input.Get(), nullptr);
    std::printf("{\"event\":\"connect\",\"result\":\"%s\"}\n", HResultText(hr).c_str());
    UINT count = 99;
    hr = content->GetTypeInfoCount(&count);
    std::printf("{\"event\":\"typeinfo\",\"result\":\"%s\",\"count\":%u}\n",
                HResultText(hr).c_str(), count);
    PrintAnswers(content.Get(), "connected");
    graph->Disconnect(output.Get());
    graph->Disconnect(input.Get());
    PrintAnswers(content.Get(), "disconnected");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLSID splitter{};
    if (argc != 3 || FAILED(CLSIDFromString(Wide(argv[2]).c_str(), &splitter))) {
        std::fprintf(stderr, "usage: rms-wine-content FILE CLSID\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        return Error("CoInitializeEx", E_FAIL);
    }
    const int status = Run(Wide(argv[1]), splitter);
    std::fflush(stdout);
    CoUninitialize();
    return status;
}

// Graph's file source, apart from the rest of the graph: the file reader is POSIX code, which the
// Windows build of the graph (for the unit tests under Wine) leaves out.
#include "host/FileAsyncReader.h"
#include "host/graph/Graph.h"

HRESULT Graph::ConnectSourceFile(const std::string& path, const GUID& subtype) {
    ComRef<FileAsyncReader> reader;
    const HRESULT hr = FileAsyncReader::Open(path, reader);
    if (FAILED(hr)) {
        return hr;
    }
    return ConnectSource(reader.Get(), subtype);
}

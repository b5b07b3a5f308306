// Intelligent connection through the registry: a graph with only the system's File Source
// (Async.) for a file, IGraphBuilder::Render on its output pin watched by a CBuilderLog, then
// what the graph holds.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// JSON lines: {"event":"render","result":HR}, the CBuilderLog's lines (`splitter` is the class
// it watches for), then one {"event":"filter",...} per filter left in the graph (class
// identifier and name) and one {"event":"link",...} per connection (filter and pin names of both
// ends, major type and subtype). An {"event":"error",...} line and false when the graph could
// not be set up.
bool RenderFile(const std::wstring& file, REFCLSID splitter, std::vector<std::string>& lines);

// Intelligent connection through the registry: a graph with only a source filter for a file (the
// system's File Source (Async.), or what the graph manager chooses for it), IGraphBuilder::Render
// on its output pin watched by a CBuilderLog, then what the graph holds.
#pragma once

#include "winetests/GraphObjects.h"

#include <windows.h>

#include <string>
#include <vector>

// JSON lines: {"event":"render","result":HR}, the CBuilderLog's lines (`splitter` is the class
// it watches for), then one {"event":"filter",...} per filter left in the graph (class
// identifier and name) and one {"event":"link",...} per connection (filter and pin names of both
// ends, major type and subtype). An {"event":"error",...} line and false when the graph could
// not be set up.
bool RenderFile(const std::wstring& file, REFCLSID splitter, SourceBy by,
                std::vector<std::string>& lines);

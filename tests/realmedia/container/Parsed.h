// Opens bytes as a CRMFile over a recording memory reader, for the container tests.
#pragma once

#include "realmedia/container/RMFile.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

#include <memory>

struct Parsed {
    HRESULT Outcome = E_UNEXPECTED;
    ComRef<MemoryAsyncReader> Source;
    std::unique_ptr<CRMFile> File;

    // Every SyncRead the parse made lies inside the source.
    bool ReadOnlyInside() const {
        for (const auto& call : Source->Calls()) {
            if (call.Position < 0 || call.Position >= static_cast<LONGLONG>(Source->Size())) {
                return false;
            }
        }
        return true;
    }
};

inline Parsed Parse(rmtest::Bytes bytes) {
    Parsed parsed;
    parsed.Source = MemoryAsyncReader::Create(std::move(bytes));
    parsed.File = std::make_unique<CRMFile>(parsed.Source.Get(), parsed.Outcome);
    return parsed;
}

inline Parsed Parse(const rmtest::RMWriter& writer) {
    return Parse(writer.Build());
}

// A large file described by what it holds: pieces of bytes at chosen positions and runs of one
// repeated piece (a packet header every so many bytes), zeros everywhere else. A file of
// gigabytes then costs the memory of its pieces, so that tests can place packets beyond 4 GiB
// without such a file: SparseAsyncReader serves one, WriteSparseFile puts one on disk with holes
// where it holds zeros. Values only; positions are 64-bit on every build.
#pragma once

#include "platform/platform.h"
#include "realmedia/writer/RMWriter.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rmtest {

struct SparsePiece {
    LONGLONG Offset = 0;
    Bytes Data;
};

// `Count` copies of `Data`, the first at `Offset`, each `Stride` bytes after the one before.
struct SparseRun {
    LONGLONG Offset = 0;
    LONGLONG Count = 0;
    LONGLONG Stride = 0;  // at least Data.size()
    Bytes Data;
};

struct SparseFile {
    LONGLONG Size = 0;
    std::vector<SparsePiece> Pieces;  // none overlaps another or a run
    std::vector<SparseRun> Runs;

    // The `count` bytes from `position` (inside the file) into `out`.
    void Read(LONGLONG position, size_t count, BYTE* out) const;
};

// Writes `file` to `path`: its pieces and runs, then the size, so that a file system with holes
// stores only them. False when it cannot. A run costs a write (and on disk a block) per copy.
bool WriteSparseFile(const SparseFile& file, const std::string& path);

}  // namespace rmtest

/*
 * Lays pieces and runs over zeros, either in a buffer for one range or on disk. Reading clips each
 * piece to the range asked for; writing seeks to each piece and leaves the gaps unwritten.
 */
#include "tests/support/SparseFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rmtest {

namespace {

// Copies the part of `data` (placed at `offset`) that overlaps [position, position + count).
void CopyOverlap(LONGLONG offset, const Bytes& data, LONGLONG position, size_t count, BYTE* out) {
    // Both bounds are file positions: 10 bytes at 100 and a read of 20 from 95 overlap in 100 to
    // 110, which lands at out + 5.
    const LONGLONG from = std::max(offset, position);
    const LONGLONG to = std::min(offset + static_cast<LONGLONG>(data.size()),
                                 position + static_cast<LONGLONG>(count));
    if (from < to) {
        std::memcpy(out + (from - position), data.data() + (from - offset),
                    static_cast<size_t>(to - from));
    }
}

// Divides to find the first copy instead of walking a long run: with Offset 100 and Stride 50, a
// read from 260 starts at copy 3, at 250. Copy 2 has ended by then, as Data is no longer than
// Stride.
void ReadRun(const SparseRun& run, LONGLONG position, size_t count, BYTE* out) {
    if (run.Count <= 0 || run.Stride <= 0) {
        return;
    }
    // The copies that can overlap the read: from the one that starts at or before it.
    const LONGLONG first = std::max<LONGLONG>(0, (position - run.Offset) / run.Stride);
    const LONGLONG end = position + static_cast<LONGLONG>(count);
    for (LONGLONG i = first; i < run.Count; ++i) {
        const LONGLONG at = run.Offset + i * run.Stride;
        if (at >= end) {
            break;
        }
        CopyOverlap(at, run.Data, position, count, out);
    }
}

bool WriteAt(std::fstream& out, LONGLONG offset, const Bytes& data) {
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

}  // namespace

void SparseFile::Read(LONGLONG position, size_t count, BYTE* out) const {
    std::memset(out, 0, count);
    for (const SparsePiece& piece : Pieces) {
        CopyOverlap(piece.Offset, piece.Data, position, count, out);
    }
    for (const SparseRun& run : Runs) {
        ReadRun(run, position, count, out);
    }
}

bool WriteSparseFile(const SparseFile& file, const std::string& path) {
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        if (!out) {
            return false;
        }
        for (const SparsePiece& piece : file.Pieces) {
            if (!WriteAt(out, piece.Offset, piece.Data)) {
                return false;
            }
        }
        for (const SparseRun& run : file.Runs) {
            for (LONGLONG i = 0; i < run.Count; ++i) {
                if (!WriteAt(out, run.Offset + i * run.Stride, run.Data)) {
                    return false;
                }
            }
        }
        // Buffered bytes may fail only here; the stream's destructor would not report it.
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code error;
    // Extends the file with zeros after its last piece, once the stream is closed.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(file.Size), error);
    return !error;
}

}  // namespace rmtest

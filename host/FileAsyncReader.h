// An IAsyncReader over a file on disk, for rmsplit and the in-process graph. The file is read with
// pread through a 256 KiB window, one per reading thread (kept until it ends): the splitter reads
// in pieces of at most 2048 bytes, and a read that continues the one before refills the window, so
// a run makes one system call per window and holds no more of the file than the window, whatever
// its size. A read that jumps (the index scan hops from packet header to packet header) reads only
// what it asks for, so such a scan does not pull the whole file through the window.
//
// The kernel is told to read nothing ahead, so that each system call reads just what it asks for:
// a slow source then hands a run its file a window at a time, in order. Left to itself the kernel
// doubles its reads up to megabytes, each of which arrives whole, so that from a slow source the
// first seconds of playing waited for reads larger than all that had come before; and its one
// state is shared by the threads that read. (The measurements: bench/README.md, "Waiting for the
// first sample".)
//
// The size is taken at Open. A file that another program shrinks during a run makes the reads
// past its new end fail with kFileShrunk (never a crash); ReadFailure tells the host afterwards.
// Reference counted like any COM object (AsyncReaderBase): Open hands out the first reference and
// the object closes the file and deletes itself at the last Release. SyncRead, Length and
// ReadFailure are thread safe; the other methods return E_NOTIMPL. BytesRead counts what the reads
// took from the file, so that a host can tell what a user waited for.
#pragma once

#include "platform/platform.h"
#include "host/AsyncReaderBase.h"
#include "host/ComRef.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Windows' codes for files that cannot be opened (HRESULT_FROM_WIN32 of ERROR_FILE_NOT_FOUND and
// ERROR_ACCESS_DENIED), so that callers on both platforms see the same results.
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002L);
inline constexpr HRESULT kFileAccessDenied = static_cast<HRESULT>(0x80070005L);
// HRESULT_FROM_WIN32(ERROR_HANDLE_EOF): the file ended before the size it had at Open.
inline constexpr HRESULT kFileShrunk = static_cast<HRESULT>(0x80070026L);

class FileAsyncReader : public AsyncReaderBase {
public:
    // Opens `path` for reading. kFileNotFound when it does not exist, kFileAccessDenied when it
    // may not be read, E_INVALIDARG when it is not a regular file, E_FAIL for other errors.
    static HRESULT Open(const std::string& path, ComRef<FileAsyncReader>& reader);

    // S_OK when all `length` bytes were read, S_FALSE when the file (at its size at Open) ended
    // first, E_INVALIDARG for a negative position or length, E_POINTER for a null buffer,
    // kFileShrunk when the file has become shorter than the bytes asked for, E_FAIL on another
    // I/O error.
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    // The file's size, measured at Open, for both counts.
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

    // The first SyncRead that failed on the file (kFileShrunk or E_FAIL) and the file's size then
    // (-1 when unknown); S_OK while every read succeeded.
    struct Failure {
        HRESULT Result = S_OK;
        LONGLONG SizeThen = 0;
    };
    Failure ReadFailure() const;

    // The bytes the system calls have read from the file so far, on every thread: the windows'
    // fills and the reads past them, not the copies out of a window. The second figure is the
    // most one thread has read (the streaming thread's share when another thread reads too).
    uint64_t BytesRead() const { return Read.load(std::memory_order_relaxed); }
    uint64_t MostReadByOneThread() const { return MostByOne.load(std::memory_order_relaxed); }

private:
    FileAsyncReader(int fd, LONGLONG size);
    ~FileAsyncReader() override;

    // `count` bytes at `position`, all inside the size at Open, through the calling thread's
    // window.
    HRESULT Copy(LONGLONG position, LONGLONG count, BYTE* buffer);
    // Reads up to `wanted` bytes into `buffer`; fails unless at least `needed` came.
    HRESULT ReadAt(LONGLONG position, LONGLONG needed, LONGLONG wanted, BYTE* buffer,
                   LONGLONG& got);
    HRESULT Fail(HRESULT result);
    void Count(uint64_t bytes);

    const int Fd;
    const LONGLONG FileSize;
    const uint64_t Id;  // names the reader to the threads' windows; never reused
    std::atomic<uint64_t> Read{0};
    std::atomic<uint64_t> MostByOne{0};
    mutable std::mutex FailureLock;
    Failure FirstFailure;  // under FailureLock
};

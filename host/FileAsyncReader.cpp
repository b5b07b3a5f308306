#include "host/FileAsyncReader.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large enough that a run costs one system call per window, small enough to stay in the cache
// of the core that copies out of it.
constexpr LONGLONG kWindowSize = 256 * 1024;

LONGLONG Smaller(LONGLONG a, LONGLONG b) {
    return a < b ? a : b;
}

// The bytes of one reader's file from Start on. Each thread reads through a window of its own,
// so that reads take no lock: the fence of a lock after every 2 KiB copy would hold each read
// until the copy's stores had reached the cache.
struct ReadWindow {
    uint64_t Reader = 0;            // the Id of the reader it holds bytes of; 0: none
    std::unique_ptr<BYTE[]> Bytes;  // kWindowSize bytes, or null when they could not be had
    LONGLONG Start = 0;
    LONGLONG Fill = 0;       // valid bytes from Start; 0: empty
    LONGLONG NextRead = -1;  // where a read that continues the last one starts
    uint64_t BytesRead = 0;  // by this thread from the reader's file
};

thread_local ReadWindow CurrentWindow;
std::atomic<uint64_t> LastReaderId{0};

// The calling thread's window, emptied when it held another reader's bytes.
ReadWindow& WindowOf(uint64_t reader) {
    ReadWindow& window = CurrentWindow;
    if (window.Reader != reader) {
        window.Reader = reader;
        window.Fill = 0;
        window.NextRead = -1;
        window.BytesRead = 0;
    }
    if (!window.Bytes) {
        window.Bytes.reset(new (std::nothrow) BYTE[kWindowSize]);
    }
    return window;
}

}  // namespace

HRESULT FileAsyncReader::Open(const std::string& path, ComRef<FileAsyncReader>& reader) {
    reader.Reset();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return kFileNotFound;
        }
        return errno == EACCES || errno == EPERM ? kFileAccessDenied : E_FAIL;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return E_FAIL;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return E_INVALIDARG;
    }
    // No read-ahead by the kernel (why: FileAsyncReader.h); the window reads the file in pieces
    // of its own size instead.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    reader = ComRef<FileAsyncReader>::Adopt(new FileAsyncReader(fd, status.st_size));
    return S_OK;
}

FileAsyncReader::FileAsyncReader(int fd, LONGLONG size)
    : Fd(fd), FileSize(size), Id(++LastReaderId) {}

FileAsyncReader::~FileAsyncReader() {
    ::close(Fd);
}

STDMETHODIMP FileAsyncReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (position < 0 || length < 0) {
        return E_INVALIDARG;
    }
    if (!buffer) {
        return E_POINTER;
    }
    const LONGLONG left = position < FileSize ? FileSize - position : 0;
    const LONGLONG count = Smaller(length, left);
    if (count > 0) {
        const HRESULT hr = Copy(position, count, buffer);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return count == length ? S_OK : S_FALSE;
}

HRESULT FileAsyncReader::Copy(LONGLONG position, LONGLONG count, BYTE* buffer) {
    ReadWindow& window = WindowOf(Id);
    const bool inWindow = window.Start <= position && position < window.Start + window.Fill;
    const bool continues = inWindow || position == window.NextRead;
    window.NextRead = position + count;
    if (inWindow) {
        const LONGLONG n = Smaller(count, window.Start + window.Fill - position);
        std::memcpy(buffer, window.Bytes.get() + (position - window.Start), static_cast<size_t>(n));
        buffer += n;
        position += n;
        count -= n;
    }
    if (count == 0) {
        return S_OK;
    }
    LONGLONG got = 0;
    if (!continues || count >= kWindowSize || !window.Bytes) {
        return ReadAt(position, count, count, buffer, got);
    }
    // A failed fill leaves nothing in the window that the failure may have cut short.
    window.Fill = 0;
    const HRESULT hr =
        ReadAt(position, count, Smaller(kWindowSize, FileSize - position), window.Bytes.get(), got);
    if (FAILED(hr)) {
        return hr;
    }
    window.Start = position;
    window.Fill = got;
    std::memcpy(buffer, window.Bytes.get(), static_cast<size_t>(count));
    return S_OK;
}

HRESULT FileAsyncReader::ReadAt(LONGLONG position, LONGLONG needed, LONGLONG wanted, BYTE* buffer,
                                LONGLONG& got) {
    got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(Fd, buffer + got, static_cast<size_t>(wanted - got),
                                  static_cast<off_t>(position + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(E_FAIL);
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    Count(static_cast<uint64_t>(got));
    // Short of what the size at Open promised: the file has been cut meanwhile.
    return got < needed ? Fail(kFileShrunk) : S_OK;
}

void FileAsyncReader::Count(uint64_t bytes) {
    Read.fetch_add(bytes, std::memory_order_relaxed);
    const uint64_t mine = WindowOf(Id).BytesRead += bytes;
    uint64_t most = MostByOne.load(std::memory_order_relaxed);
    while (mine > most && !MostByOne.compare_exchange_weak(most, mine, std::memory_order_relaxed)) {
    }
}

HRESULT FileAsyncReader::Fail(HRESULT result) {
    std::lock_guard<std::mutex> lock(FailureLock);
    if (FirstFailure.Result == S_OK) {
        struct stat status {};
        FirstFailure.Result = result;
        FirstFailure.SizeThen = ::fstat(Fd, &status) == 0 ? status.st_size : -1;
    }
    return result;
}

FileAsyncReader::Failure FileAsyncReader::ReadFailure() const {
    std::lock_guard<std::mutex> lock(FailureLock);
    return FirstFailure;
}

STDMETHODIMP FileAsyncReader::Length(LONGLONG* total, LONGLONG* available) {
    if (!total || !available) {
        return E_POINTER;
    }
    *total = *available = FileSize;
    return S_OK;
}

/*
 * Open does everything that can fail and hands the descriptor, size and mapping to a constructor
 * that merely stores them. SyncRead copies from the mapping when there is one and falls back to
 * pread otherwise. Neither path moves a shared file offset or changes a member, so concurrent
 * reads need no lock.
 */
#include "tests/support/FileAsyncReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const BYTE* mapping = nullptr;
    // mmap rejects a length of zero. A mapping that fails is no error either: the null pointer
    // sends SyncRead to pread.
    if (status.st_size > 0) {
        void* mapped =
            ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        mapping = mapped == MAP_FAILED ? nullptr : static_cast<const BYTE*>(mapped);
    }
    // From here the object owns the descriptor and its destructor closes it; the error returns
    // above had to close it themselves.
    reader = ComRef<FileAsyncReader>::Adopt(new FileAsyncReader(fd, status.st_size, mapping));
    return S_OK;
}

FileAsyncReader::FileAsyncReader(int fd, LONGLONG size, const BYTE* mapping)
    : Fd(fd), FileSize(size), Mapping(mapping) {}

FileAsyncReader::~FileAsyncReader() {
    if (Mapping) {
        ::munmap(const_cast<BYTE*>(Mapping), static_cast<size_t>(FileSize));
    }
    ::close(Fd);
}

STDMETHODIMP FileAsyncReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (position < 0 || length < 0) {
        return E_INVALIDARG;
    }
    if (!buffer) {
        return E_POINTER;
    }
    if (Mapping) {
        // Subtracting avoids an overflow of position + length. In a 5000-byte file, 2048 bytes at
        // 4096 leave 904, so 904 are copied and S_FALSE returned.
        const LONGLONG left = position < FileSize ? FileSize - position : 0;
        const LONG count = length <= left ? length : static_cast<LONG>(left);
        if (count > 0) {
            std::memcpy(buffer, Mapping + position, static_cast<size_t>(count));
        }
        return count == length ? S_OK : S_FALSE;
    }
    // pread may return fewer bytes than asked, so the loop goes on from `done` until the request
    // is filled or 0 marks the end.
    LONG done = 0;
    while (done < length) {
        ssize_t got = ::pread(Fd, buffer + done, static_cast<size_t>(length - done),
                              static_cast<off_t>(position + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return E_FAIL;
        }
        if (got == 0) {
            return S_FALSE;
        }
        done += static_cast<LONG>(got);
    }
    return S_OK;
}

STDMETHODIMP FileAsyncReader::Length(LONGLONG* total, LONGLONG* available) {
    if (!total || !available) {
        return E_POINTER;
    }
    *total = *available = FileSize;
    return S_OK;
}

// An IAsyncReader over a file on disk, for rmsplit and the in-process graph. The file is mapped
// into memory, so that a SyncRead is one copy without a system call (the splitter reads in
// 2048-byte pieces); where it cannot be mapped (an empty file) it is read with pread. The size is
// taken at Open: a file that another program shrinks while it is mapped makes reads past the new
// end fault, as for any mapped file. Reference counted like any COM object (AsyncReaderBase): Open
// hands out the first reference and the object unmaps and closes the file and deletes itself at
// the last Release. SyncRead and Length are thread safe; the other methods return E_NOTIMPL.
#pragma once

#include "platform/platform.h"
#include "tests/support/AsyncReaderBase.h"
#include "tests/support/ComRef.h"

#include <string>

// Windows' codes for files that cannot be opened (HRESULT_FROM_WIN32 of ERROR_FILE_NOT_FOUND and
// ERROR_ACCESS_DENIED), so that callers on both platforms see the same results.
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002L);
inline constexpr HRESULT kFileAccessDenied = static_cast<HRESULT>(0x80070005L);

class FileAsyncReader : public AsyncReaderBase {
public:
    // Opens `path` for reading. kFileNotFound when it does not exist, kFileAccessDenied when it
    // may not be read, E_INVALIDARG when it is not a regular file, E_FAIL for other errors.
    static HRESULT Open(const std::string& path, ComRef<FileAsyncReader>& reader);

    // S_OK when all `length` bytes were read, S_FALSE when the file ended first, E_INVALIDARG for
    // a negative position or length, E_POINTER for a null buffer, E_FAIL on an I/O error.
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    // The file's size, measured at Open, for both counts.
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

private:
    FileAsyncReader(int fd, LONGLONG size, const BYTE* mapping);
    ~FileAsyncReader() override;

    const int Fd;
    const LONGLONG FileSize;
    const BYTE* const Mapping;  // the whole file, or null
};

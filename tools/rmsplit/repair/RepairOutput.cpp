#include "tools/rmsplit/repair/RepairOutput.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rmsplit {

namespace {

constexpr size_t kBufferSize = 1 << 20;
// A direct copy at a time: large enough for few system calls, small enough that the pages it
// reads are still cached from the packet walk that just read their headers.
constexpr LONGLONG kDirectCopy = 8 << 20;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file an interrupt removes. Written only while the signals are blocked.
char PendingPath[PATH_MAX];
volatile sig_atomic_t PendingArmed = 0;

void RemoveAndDie(int signal) {
    if (PendingArmed) {
        ::unlink(PendingPath);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The interrupting signals held back while the temporary file's name changes hands; released
// with one pending (an interrupt meanwhile, or one the process was started with held back)
// delivered at once.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kSignals) {
            sigaddset(&set, signal);
        }
        sigprocmask(SIG_BLOCK, &set, nullptr);
        Set = set;
    }
    ~SignalsHeld() { sigprocmask(SIG_UNBLOCK, &Set, nullptr); }

private:
    sigset_t Set;
};

void InstallHandlers() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_handler = RemoveAndDie;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
    // A write past the file-size limit fails with EFBIG and is reported, instead of ending the
    // process with the file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string TemporaryName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".rmsplit-XXXXXX";
}

}  // namespace

ReaderInput::ReaderInput(IAsyncReader* reader, std::string name) : Reader(reader) {
    Named = std::move(name);
    Reader->AddRef();
}

ReaderInput::~ReaderInput() {
    Reader->Release();
}

HRESULT ReaderInput::Read(LONGLONG pos, BYTE* buffer, LONG size) {
    return Reader->SyncRead(pos, size, buffer);
}

bool FileInput::Open(const std::string& path, std::string& error) {
    Named = path;
    Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    // Read in order, once: the kernel may read ahead.
    ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

FileInput::~FileInput() {
    if (Fd >= 0) {
        ::close(Fd);
    }
}

void FileInput::Prefetch(LONGLONG pos, LONGLONG size) {
    ::posix_fadvise(Fd, pos, size, POSIX_FADV_WILLNEED);
}

HRESULT FileInput::Read(LONGLONG pos, BYTE* buffer, LONG size) {
    for (LONG done = 0; done < size;) {
        const ssize_t got =
            ::pread(Fd, buffer + done, static_cast<size_t>(size - done), pos + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return E_FAIL;
        }
        if (got == 0) {
            return S_FALSE;
        }
        done += static_cast<LONG>(got);
    }
    return S_OK;
}

RepairOutput::RepairOutput() : Buffer(new BYTE[kBufferSize]) {}

RepairOutput::~RepairOutput() {
    Abandon();
}

bool RepairOutput::Fail(const std::string& what, int error) {
    if (Message.empty()) {
        Message = what + " (" + std::strerror(error) + ")";
    }
    return false;
}

bool RepairOutput::Create(const std::string& path) {
    InstallHandlers();
    Path = path;
    std::string name = TemporaryName(path);
    {
        SignalsHeld held;
        Fd = ::mkstemp(name.data());
        if (Fd < 0) {
            return Fail(path + ": cannot write a file beside it", errno);
        }
        TempPath = name;
        std::snprintf(PendingPath, sizeof PendingPath, "%s", TempPath.c_str());
        PendingArmed = TempPath.size() < sizeof PendingPath;
    }
    // mkstemp makes the file private; the copy gets the mode a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(Fd, 0666 & ~mask);
    return true;
}

bool RepairOutput::Flush() {
    for (size_t done = 0; done < Fill;) {
        const ssize_t put = ::write(Fd, Buffer.get() + done, Fill - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return Fail(Path + ": the copy cannot be written", put < 0 ? errno : ENOSPC);
        }
        done += static_cast<size_t>(put);
        Written += put;
    }
    Fill = 0;
    return true;
}

bool RepairOutput::Write(const void* bytes, size_t size) {
    const BYTE* from = static_cast<const BYTE*>(bytes);
    while (size > 0) {
        if (Fill == kBufferSize && !Flush()) {
            return false;
        }
        const size_t n = std::min(size, kBufferSize - Fill);
        std::memcpy(Buffer.get() + Fill, from, n);
        Fill += n;
        from += n;
        size -= n;
    }
    return true;
}

// copy_file_range from the input's descriptor: `unsupported` when the system cannot do it for
// these two files (another file system, an old kernel), before anything was copied.
bool RepairOutput::CopyDirect(const RepairInput& input, LONGLONG pos, LONGLONG size,
                              bool& unsupported) {
    const int from = input.Descriptor();
    unsupported = false;
    for (LONGLONG done = 0; done < size;) {
        loff_t at = pos + done;
        const size_t n = static_cast<size_t>(std::min(size - done, kDirectCopy));
        const ssize_t copied = ::copy_file_range(from, &at, Fd, nullptr, n, 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0 && done == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            unsupported = true;
            return false;
        }
        if (copied < 0) {
            return Fail(Path + ": the copy cannot be written", errno);
        }
        if (copied == 0) {
            return Fail(input.Name() + ": ended before the end of its data", EIO);
        }
        done += copied;
        Written += copied;
    }
    return true;
}

bool RepairOutput::Copy(RepairInput& input, LONGLONG pos, LONGLONG size) {
    if (input.Descriptor() >= 0 && DirectCopies) {
        if (!Flush()) {
            return false;
        }
        bool unsupported = false;
        if (CopyDirect(input, pos, size, unsupported)) {
            return true;
        }
        if (!unsupported) {
            return false;
        }
        DirectCopies = false;
    }
    while (size > 0) {
        if (Fill == kBufferSize && !Flush()) {
            return false;
        }
        const LONG n = static_cast<LONG>(std::min<LONGLONG>(size, kBufferSize - Fill));
        const HRESULT hr = input.Read(pos, Buffer.get() + Fill, n);
        if (hr != S_OK) {
            return Fail(input.Name() + ": cannot be read at " + std::to_string(pos), EIO);
        }
        Fill += static_cast<size_t>(n);
        pos += n;
        size -= n;
    }
    return true;
}

bool RepairOutput::WriteAt(LONGLONG pos, const void* bytes, size_t size) {
    if (!Flush()) {
        return false;
    }
    const ssize_t put = ::pwrite(Fd, bytes, size, pos);
    if (put != static_cast<ssize_t>(size)) {
        return Fail(Path + ": the copy cannot be written", put < 0 ? errno : ENOSPC);
    }
    return true;
}

bool RepairOutput::Commit(bool replace) {
    if (!Flush()) {
        return false;
    }
    if (::close(Fd) != 0) {
        Fd = -1;
        return Fail(Path + ": the copy cannot be written", errno);
    }
    Fd = -1;
    SignalsHeld held;
    // Without `replace`, a file that appeared at OUT meanwhile is not written over either.
    int renamed =
        replace ? ::rename(TempPath.c_str(), Path.c_str())
                : ::renameat2(AT_FDCWD, TempPath.c_str(), AT_FDCWD, Path.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without that rename: a link fails as well where OUT exists.
        renamed = ::link(TempPath.c_str(), Path.c_str());
        if (renamed == 0) {
            ::unlink(TempPath.c_str());
        }
    }
    if (renamed != 0) {
        return Fail(Path + ": the copy cannot be put there", errno);
    }
    PendingArmed = 0;
    TempPath.clear();
    return true;
}

void RepairOutput::Abandon() {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
    if (TempPath.empty()) {
        return;
    }
    SignalsHeld held;
    ::unlink(TempPath.c_str());
    PendingArmed = 0;
    TempPath.clear();
}

}  // namespace rmsplit

// The copy rmsplit repair writes, and the input it copies from. The copy goes to a temporary
// file beside OUT, written in order through a buffer (fields known only at the end are written
// over their places then), and is renamed to OUT at the end. Until then the temporary file is
// removed when anything fails, when the object goes without Commit, and when the process is
// interrupted (SIGINT, SIGTERM, SIGHUP): a failed or interrupted repair leaves neither OUT nor
// the temporary file. One at a time per process.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rmsplit {

// The input's bytes by position.
class RepairInput {
public:
    virtual ~RepairInput() = default;
    // All `size` bytes at `pos` into `buffer`: S_OK, S_FALSE when the input ends first, or the
    // failure.
    virtual HRESULT Read(LONGLONG pos, BYTE* buffer, LONG size) = 0;
    // A file descriptor of the input that the system may copy from directly; -1 when none.
    virtual int Descriptor() const { return -1; }
    // Asks for `size` bytes from `pos` to be read ahead, where the input can be.
    virtual void Prefetch(LONGLONG /*pos*/, LONGLONG /*size*/) {}
    // The input's name in messages.
    const std::string& Name() const { return Named; }

protected:
    std::string Named;
};

// Through any IAsyncReader (one reference held).
class ReaderInput : public RepairInput {
public:
    ReaderInput(IAsyncReader* reader, std::string name);
    ~ReaderInput() override;
    HRESULT Read(LONGLONG pos, BYTE* buffer, LONG size) override;

private:
    IAsyncReader* Reader;
};

// A file of its own, opened for reading.
class FileInput : public RepairInput {
public:
    // False with `error` set when it cannot be opened.
    bool Open(const std::string& path, std::string& error);
    ~FileInput() override;
    HRESULT Read(LONGLONG pos, BYTE* buffer, LONG size) override;
    int Descriptor() const override { return Fd; }
    void Prefetch(LONGLONG pos, LONGLONG size) override;

private:
    int Fd = -1;
};

class RepairOutput {
public:
    RepairOutput();
    ~RepairOutput();  // removes the temporary file unless Commit renamed it
    RepairOutput(const RepairOutput&) = delete;
    RepairOutput& operator=(const RepairOutput&) = delete;

    // Creates the temporary file beside `path` (same folder, a hidden name of its own).
    bool Create(const std::string& path);
    bool Write(const void* bytes, size_t size);
    // `size` bytes of the input from `pos`, appended.
    bool Copy(RepairInput& input, LONGLONG pos, LONGLONG size);
    // Writes over bytes already written.
    bool WriteAt(LONGLONG pos, const void* bytes, size_t size);
    LONGLONG Position() const { return Written + static_cast<LONGLONG>(Fill); }
    // Renames the copy to OUT: over a file already there only with `replace`.
    bool Commit(bool replace);
    // Removes the temporary file now.
    void Abandon();

    const std::string& Error() const { return Message; }
    const std::string& TemporaryPath() const { return TempPath; }

private:
    bool Flush();
    bool CopyDirect(const RepairInput& input, LONGLONG pos, LONGLONG size, bool& unsupported);
    bool Fail(const std::string& what, int error);

    std::string Path;
    std::string TempPath;
    int Fd = -1;
    std::unique_ptr<BYTE[]> Buffer;
    size_t Fill = 0;
    LONGLONG Written = 0;  // bytes in the file, before the buffer's
    bool DirectCopies = true;
    std::string Message;
};

}  // namespace rmsplit

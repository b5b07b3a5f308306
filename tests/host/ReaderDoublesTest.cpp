// The test doubles later tests rely on: if these lie, every test built on them does.
#include "tests/support/CaseName.h"
#include "host/FileAsyncReader.h"
#include "tests/support/MemoryAsyncReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

template <typename Reader>
void ExpectComIdentity(Reader* reader) {
    const ULONG before = reader->AddRef() - 1;
    reader->Release();
    void* asUnknown = nullptr;
    void* asReader = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    ASSERT_EQ(reader->QueryInterface(IID_IAsyncReader, &asReader), S_OK);
    EXPECT_EQ(asUnknown, asReader);
    EXPECT_EQ(reader->AddRef(), before + 3);
    reader->Release();
    static_cast<IUnknown*>(asUnknown)->Release();
    static_cast<IUnknown*>(asReader)->Release();
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(reader->QueryInterface(IID_IMemAllocator, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(reader->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(MemoryAsyncReader, IsACountedComObject) {
    auto reader = MemoryAsyncReader::Create({1, 2, 3});
    EXPECT_EQ(reader->RefCount(), 1u);
    ExpectComIdentity(reader.Get());
    EXPECT_EQ(reader->RefCount(), 1u);
}

TEST(MemoryAsyncReader, ReadsRecordsAndObeysRules) {
    auto reader = MemoryAsyncReader::Create({10, 11, 12, 13, 14, 15});
    reader->FailSyncRead(1, E_ABORT);
    reader->ShortenSyncRead(2, 1);
    BYTE buffer[4] = {};
    EXPECT_EQ(reader->SyncRead(1, 3, buffer), S_OK);
    EXPECT_EQ(buffer[0], 11);
    EXPECT_EQ(reader->SyncRead(0, 2, buffer), E_ABORT);
    EXPECT_EQ(reader->SyncRead(4, 2, buffer), S_FALSE);
    EXPECT_EQ(buffer[0], 14);
    EXPECT_EQ(reader->SyncRead(4, 4, buffer), S_FALSE) << "past the end";
    EXPECT_EQ(reader->SyncRead(-1, 1, buffer), E_INVALIDARG);
    EXPECT_EQ(reader->SyncRead(0, 1, nullptr), E_POINTER);
    using Call = MemoryAsyncReader::SyncReadCall;
    EXPECT_EQ(reader->Calls(), (std::vector<Call>{{1, 3, S_OK},
                                                  {0, 2, E_ABORT},
                                                  {4, 2, S_FALSE},
                                                  {4, 4, S_FALSE},
                                                  {-1, 1, E_INVALIDARG},
                                                  {0, 1, E_POINTER}}));
    reader->FailSyncReadsFrom(7, E_FAIL);
    EXPECT_EQ(reader->SyncRead(0, 1, buffer), S_OK);
    EXPECT_EQ(reader->SyncRead(0, 1, buffer), E_FAIL);
    EXPECT_EQ(reader->SyncRead(0, 1, buffer), E_FAIL);
}

TEST(MemoryAsyncReader, ReportsChosenLengths) {
    auto reader = MemoryAsyncReader::Create(std::vector<BYTE>(100));
    LONGLONG total = 0, available = 0;
    EXPECT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(available, 100);
    reader->SetReportedLength(1000, 600);
    EXPECT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 600);
    reader->FailLength(E_UNEXPECTED);
    EXPECT_EQ(reader->Length(&total, &available), E_UNEXPECTED);
}

TEST(MemoryAsyncReader, CountsCallsFromSeveralThreads) {
    auto reader = MemoryAsyncReader::Create(std::vector<BYTE>(4096, 7));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&reader, t] {
            BYTE buffer[16];
            for (int i = 0; i < 500; ++i) {
                reader->SyncRead(t * 16 + i % 100, 16, buffer);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(reader->CallCount(), 2000u);
}

class FileAsyncReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Path = std::filesystem::temp_directory_path() /
               ("rms_file_reader_" + std::to_string(::getpid()) + ".bin");
        std::ofstream out(Path, std::ios::binary);
        for (int i = 0; i < 5000; ++i) {
            out.put(static_cast<char>(i % 251));
        }
    }
    void TearDown() override { std::filesystem::remove(Path); }
    std::filesystem::path Path;
};

TEST_F(FileAsyncReaderTest, ReadsThePositionedBytes) {
    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(Path.string(), reader), S_OK);
    ExpectComIdentity(reader.Get());
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 5000);
    EXPECT_EQ(available, 5000);
    BYTE buffer[8] = {};
    ASSERT_EQ(reader->SyncRead(4000, 8, buffer), S_OK);
    EXPECT_EQ(buffer[0], 4000 % 251);
    EXPECT_EQ(buffer[7], 4007 % 251);
    EXPECT_EQ(reader->SyncRead(4996, 8, buffer), S_FALSE);
    EXPECT_EQ(buffer[3], 4999 % 251);
    EXPECT_EQ(reader->SyncRead(-1, 8, buffer), E_INVALIDARG);
    EXPECT_EQ(reader->SyncRead(0, 8, nullptr), E_POINTER);
}

TEST_F(FileAsyncReaderTest, ReadsAtAndPastTheEndCopyNothingBeyondIt) {
    // Nothing past the file's last byte is copied.
    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(Path.string(), reader), S_OK);
    BYTE buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(reader->SyncRead(5000, 8, buffer), S_FALSE);
    EXPECT_EQ(reader->SyncRead(1LL << 40, 8, buffer), S_FALSE);
    EXPECT_EQ(buffer[0], 1) << "nothing copied";
    EXPECT_EQ(reader->SyncRead(5000, 0, buffer), S_OK);
    EXPECT_EQ(reader->SyncRead(0, 5000, std::vector<BYTE>(5000).data()), S_OK);
    EXPECT_EQ(reader->SyncRead(0, -1, buffer), E_INVALIDARG);

    // An empty file is read like any other.
    const std::filesystem::path empty = Path.string() + ".empty";
    std::ofstream(empty, std::ios::binary).close();
    ASSERT_EQ(FileAsyncReader::Open(empty.string(), reader), S_OK);
    LONGLONG total = -1, available = -1;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(reader->SyncRead(0, 8, buffer), S_FALSE);
    EXPECT_EQ(reader->SyncRead(0, 0, buffer), S_OK);
    reader.Reset();
    std::filesystem::remove(empty);
}

TEST_F(FileAsyncReaderTest, FilesThatCannotBeOpenedHaveClearResults) {
    ComRef<FileAsyncReader> reader;
    EXPECT_EQ(FileAsyncReader::Open((Path.string() + ".missing"), reader), kFileNotFound);
    EXPECT_FALSE(reader);
    EXPECT_EQ(FileAsyncReader::Open(Path.parent_path().string(), reader), E_INVALIDARG);
    EXPECT_EQ(FileAsyncReader::Open(Path.string() + "/below", reader), kFileNotFound);
}

// A file longer than three read windows (256 KiB each), byte i being i % 251, so that a copy from
// the wrong place of the window or of the file shows.
constexpr LONGLONG kWindow = 256 * 1024;
constexpr LONGLONG kLongFileSize = 3 * kWindow + 1234;

BYTE PatternByte(LONGLONG position) {
    return static_cast<BYTE>(position % 251);
}

std::filesystem::path WriteLongFile(const std::string& name, LONGLONG size = kLongFileSize) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".bin");
    std::vector<char> bytes(static_cast<size_t>(size));
    for (LONGLONG i = 0; i < size; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(PatternByte(i));
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), size);
    return path;
}

struct Read {
    LONGLONG Position;
    LONG Length;
};

// Reads `read` and checks the result and every byte that should have come.
void ExpectRead(FileAsyncReader& reader, const Read& read, HRESULT expected) {
    std::vector<BYTE> buffer(static_cast<size_t>(read.Length) + 1, 0xEE);
    ASSERT_EQ(reader.SyncRead(read.Position, read.Length, buffer.data()), expected)
        << "at " << read.Position << ", " << read.Length << " bytes";
    if (FAILED(expected)) {
        return;
    }
    const LONGLONG delivered = std::clamp<LONGLONG>(kLongFileSize - read.Position, 0, read.Length);
    for (LONGLONG i = 0; i < delivered; ++i) {
        ASSERT_EQ(buffer[static_cast<size_t>(i)], PatternByte(read.Position + i))
            << "byte " << i << " of the read at " << read.Position;
    }
    EXPECT_EQ(buffer[static_cast<size_t>(delivered)], 0xEE) << "nothing written past the bytes";
}

// `count` reads of `length` bytes, each starting where the one before ended (or `step` on).
std::vector<Read> Reads(LONGLONG from, LONG length, int count, LONGLONG step = 0) {
    std::vector<Read> reads;
    for (int i = 0; i < count; ++i) {
        reads.push_back({from + i * (step ? step : length), length});
    }
    return reads;
}

struct AccessCase {
    std::string Name;
    std::vector<Read> Pattern;
};

class FileAsyncReaderAccess : public ::testing::TestWithParam<AccessCase> {
protected:
    void SetUp() override { Path = WriteLongFile("rms_file_access"); }
    void TearDown() override { std::filesystem::remove(Path); }
    std::filesystem::path Path;
};

TEST_P(FileAsyncReaderAccess, EveryReadDeliversTheFilesBytes) {
    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(Path.string(), reader), S_OK);
    for (const Read& read : GetParam().Pattern) {
        const bool whole = read.Length <= kLongFileSize - read.Position;
        ExpectRead(*reader.Get(), read, whole ? S_OK : S_FALSE);
    }
    EXPECT_EQ(reader->ReadFailure().Result, S_OK);
}

std::vector<Read> Join(std::initializer_list<std::vector<Read>> parts) {
    std::vector<Read> joined;
    for (const std::vector<Read>& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FileAsyncReaderAccess,
    ::testing::Values(
        // What a demultiplexing run does: pieces of 2048 bytes, front to back, to the end.
        AccessCase{"PiecesFromStartToEnd",
                   Reads(0, 2048, static_cast<int>(kLongFileSize / 2048) + 1)},
        // Pieces that do not divide the window, so that reads straddle the window's end.
        AccessCase{"OddPiecesAcrossWindowEnds", Reads(5, 1000, 780)},
        // What the index scan does: a packet header's 2048 bytes every 23,000 bytes.
        AccessCase{"JumpsForward", Reads(100, 2048, 34, 23000)},
        // Pieces larger than the window, and a continuing read after them.
        AccessCase{"PiecesLargerThanTheWindow",
                   Join({Reads(7, 300000, 2), {{600007, 2048}, {602055, 100}}})},
        // Back and forth over the window of a continuing read.
        AccessCase{"BackAndForth",
                   Join({Reads(500000, 2048, 2),
                         {{10, 2048}, {2058, 2048}, {kWindow - 1000, 2048}, {504096, 10}}})},
        // Up to the last byte, then past it.
        AccessCase{
            "AtTheEnd",
            {{kLongFileSize - 3000, 2048}, {kLongFileSize - 952, 2048}, {kLongFileSize, 8}}}),
    CaseName());

// Threads reading the same file at once, each front to back from a place of its own, each get
// the file's bytes: every thread has a window of its own.
TEST(FileAsyncReaderThreads, EachThreadReadsTheFilesBytes) {
    const std::filesystem::path path = WriteLongFile("rms_file_threads");
    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(path.string(), reader), S_OK);
    std::vector<std::thread> threads;
    for (LONGLONG start : {LONGLONG{0}, LONGLONG{1000}, kWindow - 7, 2 * kWindow + 5}) {
        threads.emplace_back([&reader, start] {
            for (const Read& read : Reads(start, 2048, 150)) {
                ExpectRead(*reader.Get(), read,
                           read.Position + 2048 <= kLongFileSize ? S_OK : S_FALSE);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(reader->ReadFailure().Result, S_OK);
    reader.Reset();
    std::filesystem::remove(path);
}

// The bytes of a file that the page cache holds; -1 when they cannot be told.
LONGLONG CachedBytes(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size == 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    const size_t size = static_cast<size_t>(status.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        return -1;
    }
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    const bool told = ::mincore(map, size, resident.data()) == 0;
    ::munmap(map, size);
    if (!told) {
        return -1;
    }
    LONGLONG cached = 0;
    for (unsigned char pageState : resident) {
        cached += (pageState & 1) ? static_cast<LONGLONG>(page) : 0;
    }
    return cached;
}

// Drops the file from the page cache; false where that cannot be done (a file system in memory).
bool Evict(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return CachedBytes(path) == 0;
}

// A run of reads leaves in the page cache only what its system calls read: the kernel reads
// nothing ahead of them. Its read-ahead doubles up to megabytes read as one piece, which a slow
// source hands over only whole, so that the first seconds of real-time play came late.
struct CacheCase {
    std::string Name;
    std::vector<Read> Pattern;
};

class FileAsyncReaderCache : public ::testing::TestWithParam<CacheCase> {
protected:
    void SetUp() override { Path = WriteLongFile("rms_file_cache", 8 * kWindow); }
    void TearDown() override { std::filesystem::remove(Path); }
    std::filesystem::path Path;
};

TEST_P(FileAsyncReaderCache, NothingIsReadAheadOfTheReads) {
    if (!Evict(Path)) {
        GTEST_SKIP() << "the page cache keeps " << Path << " here";
    }
    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(Path.string(), reader), S_OK);
    LONGLONG asked = 0;
    std::vector<BYTE> buffer;
    for (const Read& read : GetParam().Pattern) {
        buffer.resize(static_cast<size_t>(read.Length));
        ASSERT_EQ(reader->SyncRead(read.Position, read.Length, buffer.data()), S_OK);
        ASSERT_EQ(buffer.back(), PatternByte(read.Position + read.Length - 1));
        asked += read.Length;
    }
    const LONGLONG cached = CachedBytes(Path);
    const LONGLONG read = static_cast<LONGLONG>(reader->BytesRead());
    // Each system call may begin and end inside a page; a run makes few of them.
    EXPECT_LE(cached, read + 16 * 1024) << "the reader's calls read " << read << " bytes";
    EXPECT_GE(cached, asked) << "the reads went through the page cache";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FileAsyncReaderCache,
    ::testing::Values(
        // A demultiplexing run from the start, and one after a seek to the middle.
        CacheCase{"PiecesFromTheStart", Reads(0, 2048, 300)},
        CacheCase{"PiecesFromTheMiddle", Reads(4 * kWindow + 1000, 2048, 300)}),
    CaseName());

// A file cut short by another program while it is read: every read that needs a byte the file
// no longer has fails with kFileShrunk (a mapped file would crash the process here, with
// SIGBUS), reads that the shorter file still holds succeed, and ReadFailure names the first
// failure and the size the file had then.
struct ShrinkCase {
    std::string Name;
    std::vector<Read> Before;  // read while the file is whole
    LONGLONG NewSize;
    Read After;
    HRESULT Expected;
};

class FileAsyncReaderShrink : public ::testing::TestWithParam<ShrinkCase> {
protected:
    void SetUp() override { Path = WriteLongFile("rms_file_shrink"); }
    void TearDown() override { std::filesystem::remove(Path); }
    std::filesystem::path Path;
};

TEST_P(FileAsyncReaderShrink, ReadsPastTheNewEndFail) {
    const ShrinkCase& c = GetParam();
    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(Path.string(), reader), S_OK);
    for (const Read& read : c.Before) {
        ExpectRead(*reader.Get(), read, S_OK);
    }
    std::filesystem::resize_file(Path, static_cast<std::uintmax_t>(c.NewSize));
    ExpectRead(*reader.Get(), c.After, c.Expected);
    const FileAsyncReader::Failure failure = reader->ReadFailure();
    EXPECT_EQ(failure.Result, SUCCEEDED(c.Expected) ? S_OK : c.Expected);
    if (FAILED(c.Expected)) {
        EXPECT_EQ(failure.SizeThen, c.NewSize);
    }
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, kLongFileSize) << "the size stays the one measured at Open";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileAsyncReaderShrink,
    ::testing::Values(
        ShrinkCase{"ReadPastTheNewEnd", {}, 300000, {400000, 2048}, kFileShrunk},
        ShrinkCase{"ReadAcrossTheNewEnd", {}, 300000, {299000, 2048}, kFileShrunk},
        ShrinkCase{"ReadBeforeTheNewEnd", {}, 300000, {100000, 2048}, S_OK},
        ShrinkCase{"EmptiedFile", {}, 0, {0, 2048}, kFileShrunk},
        ShrinkCase{"LastBytesOfTheSizeAtOpen", {}, 300000, {kLongFileSize - 4, 8}, kFileShrunk},
        // A run front to back whose next window lies past the cut, or still inside the file.
        ShrinkCase{"ContinuingRunPastTheCut",
                   Reads(0, 2048, kWindow / 2048 + 1),
                   kWindow + 3000,
                   {kWindow + 2048, 2048},
                   kFileShrunk},
        ShrinkCase{"ContinuingRunBeforeTheCut",
                   Reads(0, 2048, kWindow / 2048 + 1),
                   kWindow + 4096,
                   {kWindow + 2048, 2048},
                   S_OK}),
    CaseName());

}  // namespace

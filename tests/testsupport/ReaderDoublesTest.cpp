// The test doubles later tests rely on: if these lie, every test built on them does.
#include "tests/support/FileAsyncReader.h"
#include "tests/support/MemoryAsyncReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// Checks two IAsyncReader implementations, one over bytes in memory and one over a file on disk:
// their reference counting, the results of SyncRead and Length, and their answers to bad
// arguments. Both pass through this template, which gives back each reference it took when its
// checks pass, so a caller can compare the count around it. The memory reader is also scripted by
// call number and its log compared with the calls made. The file tests share a fixture that writes
// a known byte pattern before each test. An ASSERT failing here ends this helper, not the test
// that called it.
template <typename Reader>
void ExpectComIdentity(Reader* reader) {
    // AddRef returns the raised count, so one less is the count on entry.
    const ULONG before = reader->AddRef() - 1;
    reader->Release();
    void* asUnknown = nullptr;
    void* asReader = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    ASSERT_EQ(reader->QueryInterface(IID_IAsyncReader, &asReader), S_OK);
    EXPECT_EQ(asUnknown, asReader);
    // Each successful QueryInterface holds a reference and this AddRef adds a third: an entry
    // count of 1 must read 4 here.
    EXPECT_EQ(reader->AddRef(), before + 3);
    reader->Release();
    static_cast<IUnknown*>(asUnknown)->Release();
    static_cast<IUnknown*>(asReader)->Release();
    // Starting from a non-null value shows that the failed query itself writes null.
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
    // Call numbers start at 0: the second SyncRead fails, and the third returns S_FALSE although
    // both bytes it asks for exist.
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
    // Rejected and failed calls are logged in order with the rest, so they use up call numbers
    // too.
    EXPECT_EQ(reader->Calls(), (std::vector<Call>{{1, 3, S_OK},
                                                  {0, 2, E_ABORT},
                                                  {4, 2, S_FALSE},
                                                  {4, 4, S_FALSE},
                                                  {-1, 1, E_INVALIDARG},
                                                  {0, 1, E_POINTER}}));
    // Numbers 0 to 5 are used, so the next read is number 6 and still succeeds; 7 and 8 both fail.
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
    // The reported lengths are set apart from the data: 1000 and 600 here, with 100 bytes held.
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
                // The furthest read ends at 48 + 99 + 16 = 163, well inside the 4096 bytes. Four
                // threads of 500 calls must count 2000; a lost increment would leave less.
                reader->SyncRead(t * 16 + i % 100, 16, buffer);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(reader->CallCount(), 2000u);
}

// The process id in the name keeps test processes running side by side off each other's file.
// Bytes repeat every 251, so a read misplaced by 4096 shows: 4096 % 251 is 80, not 0.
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
    // Only four bytes remain from 4996, so buffer[3] is the file's last byte, number 4999.
    EXPECT_EQ(reader->SyncRead(4996, 8, buffer), S_FALSE);
    EXPECT_EQ(buffer[3], 4999 % 251);
    EXPECT_EQ(reader->SyncRead(-1, 8, buffer), E_INVALIDARG);
    EXPECT_EQ(reader->SyncRead(0, 8, nullptr), E_POINTER);
}

TEST_F(FileAsyncReaderTest, ReadsAtAndPastTheEndCopyNothingBeyondIt) {
    // The file is mapped: nothing past its last byte may be touched.
    ComRef<FileAsyncReader> reader;
    ASSERT_EQ(FileAsyncReader::Open(Path.string(), reader), S_OK);
    BYTE buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(reader->SyncRead(5000, 8, buffer), S_FALSE);
    // An offset cut to 32 bits would turn 1 << 40 into 0 and copy the file's first byte, a 0, over
    // the 1 in the buffer.
    EXPECT_EQ(reader->SyncRead(1LL << 40, 8, buffer), S_FALSE);
    EXPECT_EQ(buffer[0], 1) << "nothing copied";
    // A read of no bytes is complete even at the end, hence S_OK where eight bytes gave S_FALSE.
    EXPECT_EQ(reader->SyncRead(5000, 0, buffer), S_OK);
    EXPECT_EQ(reader->SyncRead(0, 5000, std::vector<BYTE>(5000).data()), S_OK);
    EXPECT_EQ(reader->SyncRead(0, -1, buffer), E_INVALIDARG);

    // An empty file cannot be mapped; it is read like any other.
    const std::filesystem::path empty = Path.string() + ".empty";
    std::ofstream(empty, std::ios::binary).close();
    ASSERT_EQ(FileAsyncReader::Open(empty.string(), reader), S_OK);
    LONGLONG total = -1, available = -1;
    ASSERT_EQ(reader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(reader->SyncRead(0, 8, buffer), S_FALSE);
    EXPECT_EQ(reader->SyncRead(0, 0, buffer), S_OK);
    // Drops this test's reference before the file is removed.
    reader.Reset();
    std::filesystem::remove(empty);
}

TEST_F(FileAsyncReaderTest, FilesThatCannotBeOpenedHaveClearResults) {
    ComRef<FileAsyncReader> reader;
    EXPECT_EQ(FileAsyncReader::Open((Path.string() + ".missing"), reader), kFileNotFound);
    EXPECT_FALSE(reader);
    EXPECT_EQ(FileAsyncReader::Open(Path.parent_path().string(), reader), E_INVALIDARG);
    // Path is a regular file, so nothing can lie below it; this must give the same result as a
    // missing name.
    EXPECT_EQ(FileAsyncReader::Open(Path.string() + "/below", reader), kFileNotFound);
}

}  // namespace

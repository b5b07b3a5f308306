// CMemAllocator and CMediaSample: properties, commit and decommit, blocking GetBuffer, buffer
// alignment and the samples' own properties.
#include "platform/MemAllocator.h"
#include "tests/platform/PlatformDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// Drives a CMemAllocator through IMemAllocator, and the samples it hands out through IMediaSample.
// The fixture builds a new allocator for each test; the usual path is Set, Commit, Get, then
// dropping the sample, which gives its buffer back to the pool. That order matters: sizes must be
// set before Commit, and Commit must come before Get. GetBuffer is called without a no-wait flag,
// so on a committed allocator it blocks while all buffers are out, and a test must not take more
// samples than it sized for unless another thread waits.
constexpr DWORD kGenerous = 10000;  // ms

class MemAllocatorTest : public ::testing::Test {
protected:
    // The query gives the new object its first counted reference, held by Allocator. Object is a
    // plain pointer for calls outside the interface and dangles once the last reference is gone.
    void SetUp() override {
        HRESULT hr = S_OK;
        Object = new CMemAllocator("test", nullptr, &hr);
        ASSERT_EQ(Object->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                      reinterpret_cast<void**>(Allocator.Out())),
                  S_OK);
    }
    // Returns the answer of SetProperties and leaves what was granted in Actual. The default
    // alignment is 1 because 0 is refused with VFW_E_BADALIGN.
    HRESULT Set(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0) {
        ALLOCATOR_PROPERTIES want = {buffers, size, align, prefix};
        return Allocator->SetProperties(&want, &Actual);
    }
    // Flags of 0 mean wait for a buffer. With a pool of one, a second call while the first sample
    // is held would hang the test thread.
    ComRef<IMediaSample> Get() {
        ComRef<IMediaSample> sample;
        EXPECT_EQ(Allocator->GetBuffer(sample.Out(), nullptr, nullptr, 0), S_OK);
        return sample;
    }

    CMemAllocator* Object = nullptr;
    ComRef<IMemAllocator> Allocator;
    ALLOCATOR_PROPERTIES Actual = {};
};

struct PropertiesCase {
    const char* Name;
    ALLOCATOR_PROPERTIES Request;
    HRESULT Result;
};

TEST_F(MemAllocatorTest, SetPropertiesChecksTheRequest) {
    // The good request goes first, so each later refusal has stored values it could wrongly
    // overwrite. In the last row 0x7FFFFFF0 is 2147483632; adding the prefix of 64 gives
    // 2147483696, past the LONG maximum of 2147483647.
    const PropertiesCase cases[] = {
        {"Good", {2, 100, 16, 4}, S_OK},
        {"AlignmentZero", {2, 100, 0, 0}, VFW_E_BADALIGN},
        {"AlignmentNotAPowerOfTwo", {2, 100, 12, 0}, VFW_E_BADALIGN},
        {"NegativeCount", {-1, 100, 1, 0}, E_INVALIDARG},
        {"NegativeSize", {1, -100, 1, 0}, E_INVALIDARG},
        {"NegativePrefix", {1, 100, 1, -4}, E_INVALIDARG},
        {"BlockTooLargeToCount", {1, 0x7FFFFFF0, 64, 64}, E_INVALIDARG},
    };
    for (const PropertiesCase& c : cases) {
        ALLOCATOR_PROPERTIES request = c.Request;
        EXPECT_EQ(Allocator->SetProperties(&request, &Actual), c.Result) << c.Name;
    }
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(Allocator->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 2);  // only the good request was taken
    EXPECT_EQ(props.cbBuffer, 100);
    EXPECT_EQ(Allocator->SetProperties(nullptr, &Actual), E_POINTER);
    // props holds the good values read back above, so the null second argument alone accounts for
    // E_POINTER.
    EXPECT_EQ(Allocator->SetProperties(&props, nullptr), E_POINTER);
    EXPECT_EQ(Allocator->GetProperties(nullptr), E_POINTER);
}

TEST_F(MemAllocatorTest, PropertiesChangeOnlyWhileDecommittedWithEveryBufferBack) {
    ComRef<IMediaSample> none;
    // Before any Commit the call fails at once instead of waiting.
    EXPECT_EQ(Allocator->GetBuffer(none.Out(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(Allocator->Commit(), VFW_E_SIZENOTSET);
    ASSERT_EQ(Set(1, 64), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    EXPECT_EQ(Allocator->Commit(), S_OK);  // committing twice is harmless
    EXPECT_EQ(Set(2, 64), VFW_E_ALREADY_COMMITTED);
    // This sample stays out across Decommit, which separates the two refusals: first the allocator
    // is committed, then it is decommitted with a buffer still missing.
    ComRef<IMediaSample> sample = Get();
    ASSERT_EQ(Allocator->Decommit(), S_OK);
    EXPECT_EQ(Set(2, 64), VFW_E_BUFFERS_OUTSTANDING);
    sample.Reset();
    EXPECT_EQ(Set(2, 128), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    // Both are held together. Under the old count of one the second Get would never return, so
    // this also shows that the new count took effect.
    ComRef<IMediaSample> first = Get(), second = Get();
    EXPECT_EQ(first->GetSize(), 128);
    EXPECT_NE(first.Get(), second.Get());
}

TEST_F(MemAllocatorTest, MaxBufferSizeHookGrantsLessThanAsked) {
    // The limit caps the size granted by later SetProperties calls: 1000 becomes 600, while 500 is
    // under it and passes unchanged.
    Object->SetMaxBufferSize(600);
    ASSERT_EQ(Set(1, 1000), S_OK);
    EXPECT_EQ(Actual.cbBuffer, 600);
    ASSERT_EQ(Set(1, 500), S_OK);
    EXPECT_EQ(Actual.cbBuffer, 500);
    Object->SetMaxBufferSize(0);  // no limit again
    ASSERT_EQ(Set(1, 1000), S_OK);
    EXPECT_EQ(Actual.cbBuffer, 1000);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    EXPECT_EQ(Get()->GetSize(), 1000);
}

struct AlignCase {
    LONG Align;
    LONG Prefix;
};

// Every byte of the buffer and of the prefix before it may be written (ASan watches), and the
// buffer starts on the alignment asked for.
TEST_F(MemAllocatorTest, BuffersAreAlignedWithTheirPrefixBeforeThem) {
    // The buffer is aligned, not the start of its prefix. With {64, 16} the data pointer is a
    // multiple of 64 and the prefix begins 16 bytes before it.
    const AlignCase cases[] = {{1, 0}, {1, 7}, {16, 0}, {16, 3}, {64, 16}, {4096, 100}};
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.Align << " prefix " << c.Prefix);
        // The samples of the previous round went back when its vector was destroyed, so Set finds
        // no buffer outstanding. In the first round this also checks that decommitting an
        // allocator that was never committed succeeds.
        ASSERT_EQ(Allocator->Decommit(), S_OK);
        ASSERT_EQ(Set(3, 50, c.Align, c.Prefix), S_OK);
        ASSERT_EQ(Allocator->Commit(), S_OK);
        // Keeps all three samples out until the round ends, so three different buffers are checked
        // rather than one handed out again.
        std::vector<ComRef<IMediaSample>> samples;
        for (int i = 0; i < 3; ++i) {
            samples.push_back(Get());
            BYTE* data = nullptr;
            ASSERT_EQ(samples.back()->GetPointer(&data), S_OK);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % static_cast<uintptr_t>(c.Align), 0u);
            // Writes the prefix and the 50 data bytes in one run: for {4096, 100} that is 150
            // bytes, starting 100 before the data pointer.
            std::memset(data - c.Prefix, 0xEE, static_cast<size_t>(c.Prefix + 50));
        }
    }
}

TEST_F(MemAllocatorTest, GetBufferWaitsForAReleasedBuffer) {
    ASSERT_EQ(Set(1, 16), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    ComRef<IMediaSample> held = Get();
    // Manual-reset events stay signalled, so a Set that comes before the Wait is not lost.
    CAMEvent asking(TRUE), got(TRUE);
    HRESULT result = E_FAIL;
    IMediaSample* taken = nullptr;
    std::thread waiter([&] {
        // Signals only that the thread is about to ask. The release may come before or after
        // GetBuffer starts to wait, and the expected result is the same in both cases.
        asking.Set();
        result = Allocator->GetBuffer(&taken, nullptr, nullptr, 0);
        got.Set();
    });
    ASSERT_TRUE(asking.Wait(kGenerous));
    // Keeps the address for comparison only; the reference goes with the Reset below.
    IMediaSample* heldRaw = held.Get();
    held.Reset();  // back to the allocator: the waiter gets it
    ASSERT_TRUE(got.Wait(kGenerous));
    waiter.join();
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(taken, heldRaw);
    // The waiter took the sample into a raw pointer, so its reference has to be released by hand.
    taken->Release();
}

TEST_F(MemAllocatorTest, DecommitReleasesEveryBlockedGetBuffer) {
    ASSERT_EQ(Set(1, 16), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    ComRef<IMediaSample> held = Get();
    std::atomic<int> refused{0};
    CAMEvent allAsking(TRUE), allDone(TRUE);
    std::atomic<int> asking{0}, done{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            // The last of the three threads to arrive raises the event, so the main thread waits
            // once for all of them.
            if (++asking == 3) {
                allAsking.Set();
            }
            IMediaSample* sample = nullptr;
            // A thread that reaches GetBuffer only after Decommit gets the same error as one that
            // was already blocked, so the count of three does not depend on timing.
            if (Allocator->GetBuffer(&sample, nullptr, nullptr, 0) == VFW_E_NOT_COMMITTED) {
                ++refused;
            } else if (sample) {
                sample->Release();
            }
            if (++done == 3) {
                allDone.Set();
            }
        });
    }
    ASSERT_TRUE(allAsking.Wait(kGenerous));
    ASSERT_EQ(Allocator->Decommit(), S_OK);
    ASSERT_TRUE(allDone.Wait(kGenerous));
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_EQ(refused.load(), 3);
    // The held sample's buffer stays valid until it comes back (ASan would see a stale one).
    BYTE* data = nullptr;
    ASSERT_EQ(held->GetPointer(&data), S_OK);
    std::memset(data, 1, 16);
}

// A sample out keeps its buffer and allocator alive; recommitting before it is back reuses the
// same buffers.
TEST_F(MemAllocatorTest, OutstandingSamplesKeepTheirBuffersAndAllocator) {
    ASSERT_EQ(Set(2, 32), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    ComRef<IMediaSample> a = Get();
    ASSERT_EQ(Allocator->Decommit(), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    // The first sample is still out, so only the second buffer is free and this Get must return a
    // different sample without waiting.
    ComRef<IMediaSample> b = Get();
    EXPECT_NE(a.Get(), b.Get());

    // Counts are compared with this value, so other live objects do not matter. The allocator is
    // counted here and must stay counted until the last sample goes, when the total drops by
    // exactly one.
    const LONG before = CUnknown::ObjectsActive();
    Allocator.Reset();  // only the samples hold the allocator now
    EXPECT_EQ(CUnknown::ObjectsActive(), before);
    BYTE* data = nullptr;
    ASSERT_EQ(a->GetPointer(&data), S_OK);
    std::memset(data, 2, 32);
    a.Reset();
    EXPECT_EQ(CUnknown::ObjectsActive(), before);
    b.Reset();  // the last sample takes the allocator with it
    EXPECT_EQ(CUnknown::ObjectsActive(), before - 1);
}

TEST_F(MemAllocatorTest, ReleaseBufferRefusesForeignSamples) {
    ASSERT_EQ(Set(1, 8), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    // A sample with no allocator and no buffer, which the pool never handed out.
    CMediaSample stranger(nullptr, nullptr, 0);
    EXPECT_EQ(Allocator->ReleaseBuffer(&stranger), E_INVALIDARG);
    EXPECT_EQ(Allocator->ReleaseBuffer(nullptr), E_POINTER);
    ComRef<IMediaSample> sample = Get();
    sample.Reset();
    // Not out any more: a second return is refused.
    ComRef<IMediaSample> again = Get();
    // The allocator is still committed and keeps its pooled samples, so the address stays usable
    // after the reference is dropped.
    IMediaSample* raw = again.Get();
    again.Reset();
    EXPECT_EQ(Allocator->ReleaseBuffer(raw), E_INVALIDARG);
}

TEST_F(MemAllocatorTest, SamplePropertiesAndTheirResetOnReuse) {
    ASSERT_EQ(Set(1, 10), S_OK);
    ASSERT_EQ(Allocator->Commit(), S_OK);
    ComRef<IMediaSample> sample = Get();
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME s = 100, e = 200;
    ASSERT_EQ(sample->SetTime(&s, &e), S_OK);
    ASSERT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(stop, 200);
    // With no stop time given, GetTime succeeds with a warning code and reports the start plus
    // one: 100 gives 101.
    ASSERT_EQ(sample->SetTime(&s, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(stop, 101);
    ASSERT_EQ(sample->SetTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);

    LONGLONG m0 = 0, m1 = 0;
    EXPECT_EQ(sample->GetMediaTime(&m0, &m1), VFW_E_MEDIA_TIME_NOT_SET);
    LONGLONG ms = 5, me = 6;
    ASSERT_EQ(sample->SetMediaTime(&ms, &me), S_OK);
    ASSERT_EQ(sample->GetMediaTime(&m0, &m1), S_OK);
    EXPECT_EQ(m0, 5);
    EXPECT_EQ(m1, 6);

    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->IsPreroll(), S_OK);
    EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
    sample->SetPreroll(FALSE);
    EXPECT_EQ(sample->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);  // flags are independent

    // The length may run from 0 to the buffer size of 10. Both 11 and -1 are refused with the same
    // code, and exactly 10 is accepted.
    EXPECT_EQ(sample->SetActualDataLength(11), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
    ASSERT_EQ(sample->SetActualDataLength(10), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 10);

    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
    CMediaType mt = MakeType(MEDIATYPE_Audio, kSubtypeA, FORMAT_WaveFormatEx, {1, 2});
    ASSERT_EQ(sample->SetMediaType(&mt), S_OK);
    // The caller receives its own copy of the type and must free it with DeleteMediaType.
    ASSERT_EQ(sample->GetMediaType(&type), S_OK);
    EXPECT_TRUE(MediaTypesEqual(*type, mt));
    DeleteMediaType(type);

    // Handed out again, the sample starts clean.
    IMediaSample* raw = sample.Get();
    sample.Reset();
    sample = Get();
    // The pool holds one sample, so the same object comes back and the checks below see its reset
    // state. When it was returned it still had a media time, two flags, a length of 10 and a type.
    ASSERT_EQ(sample.Get(), raw);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->GetMediaTime(&m0, &m1), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(sample->GetActualDataLength(), 0);
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);

    // COM rules on the sample itself.
    IUnknown* unk = nullptr;
    ASSERT_EQ(sample->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(unk, static_cast<IUnknown*>(sample.Get()));
    unk->Release();
    // Starts as a non-null value to show that a failed query writes null to it.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(sample->QueryInterface(IID_IPin, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

}  // namespace

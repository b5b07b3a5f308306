// CEnumPins and CEnumMediaTypes: Next, Skip, Reset, Clone, and what a changed pin set or type
// list does to them.
#include "platform/Enumerators.h"
#include "tests/platform/PlatformDoubles.h"

#include <gtest/gtest.h>

namespace {

// Walks a filter's pins and a pin's media types through the COM enumerators they hand out, with
// one fixture for each kind. SetUp makes the enumerator at the start position, and a Fetch helper
// turns one Next call into a plain vector and gives back what the call handed over, so results and
// positions compare directly. An enumerator is tied to the version of the list it walks: once that
// version moves, Next, Skip and Clone fail until Reset. It also keeps the filter alive, which the
// lifetime tests rely on.
class EnumPinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Filter = TestFilter::Create();
        for (const wchar_t* name : {L"a", L"b", L"c"}) {
            Pins.push_back(Filter->Add<TestPin>(name, PINDIR_OUTPUT));
        }
        // Made after the pins, because adding a pin changes the pin version and would put an
        // earlier enumerator out of step.
        ASSERT_EQ(Filter->EnumPins(Enum.Out()), S_OK);
    }
    // Fetches up to n pins and releases them, returning which they were.
    std::vector<IPin*> Fetch(IEnumPins* e, ULONG n, HRESULT expected) {
        // The spare slot keeps data() non-null even for a request of zero.
        std::vector<IPin*> got(n + 1, nullptr);
        // Starts at a count that no test expects, so a Next that fails to write it cannot pass
        // unnoticed.
        ULONG fetched = 99;
        EXPECT_EQ(e->Next(n, got.data(), &fetched), expected);
        // Cuts the vector to what was delivered. Slots past that count are still null and must not
        // be released.
        got.resize(fetched);
        for (IPin* pin : got) {
            pin->Release();
        }
        return got;
    }
    std::vector<IPin*> PinsAt(std::initializer_list<int> at) {
        std::vector<IPin*> out;
        for (int i : at) {
            // Converts each pin to IPin, so these are the same interface pointers that Next
            // returns.
            out.push_back(Pins[static_cast<size_t>(i)]);
        }
        return out;
    }

    ComRef<TestFilter> Filter;
    std::vector<TestPin*> Pins;
    ComRef<IEnumPins> Enum;
};

TEST_F(EnumPinsTest, NextSkipReset) {
    EXPECT_EQ(Fetch(Enum.Get(), 2, S_OK), PinsAt({0, 1}));
    // With one pin left of three, a request for two delivers that one and returns S_FALSE. It is a
    // success code, and the pin still has to be released.
    EXPECT_EQ(Fetch(Enum.Get(), 2, S_FALSE), PinsAt({2}));
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_FALSE), PinsAt({}));
    ASSERT_EQ(Enum->Reset(), S_OK);
    EXPECT_EQ(Enum->Skip(1), S_OK);
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_OK), PinsAt({1}));
    EXPECT_EQ(Enum->Skip(5), S_FALSE);  // past the end: positioned at the end
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_FALSE), PinsAt({}));

    // Without a count to fill, only one pin may be asked for.
    ASSERT_EQ(Enum->Reset(), S_OK);
    IPin* pins[2] = {};
    // The refused call must not move the position: the Next after it still returns the first pin.
    EXPECT_EQ(Enum->Next(2, pins, nullptr), E_INVALIDARG);
    ASSERT_EQ(Enum->Next(1, pins, nullptr), S_OK);
    EXPECT_EQ(pins[0], static_cast<IPin*>(Pins[0]));
    pins[0]->Release();
    EXPECT_EQ(Enum->Next(1, nullptr, nullptr), E_POINTER);
}

TEST_F(EnumPinsTest, PinsComeWithAReferenceAndTheEnumeratorHoldsTheFilter) {
    const ULONG before = RefCount(Filter.Get());
    IPin* pin = nullptr;
    ASSERT_EQ(Enum->Next(1, &pin, nullptr), S_OK);
    EXPECT_EQ(RefCount(Filter.Get()), before + 1);
    pin->Release();

    // The flag is shared, so this copy can still be read after the filter that set it is gone.
    std::shared_ptr<bool> destroyed = Filter->Destroyed;
    Filter.Reset();
    EXPECT_FALSE(*destroyed);  // the enumerator keeps it
    Enum.Reset();
    EXPECT_TRUE(*destroyed);
}

TEST_F(EnumPinsTest, CloneKeepsThePositionAndGoesItsOwnWay) {
    ASSERT_EQ(Enum->Skip(1), S_OK);
    ComRef<IEnumPins> clone;
    ASSERT_EQ(Enum->Clone(clone.Out()), S_OK);
    // The clone starts at the second pin and runs to its end; the original must still be at the
    // second pin afterwards.
    EXPECT_EQ(Fetch(clone.Get(), 3, S_FALSE), PinsAt({1, 2}));
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_OK), PinsAt({1}));
    EXPECT_EQ(Enum->Clone(nullptr), E_POINTER);
}

TEST_F(EnumPinsTest, ChangedPinSetPutsTheEnumeratorOutOfStep) {
    ComRef<IEnumPins> clone;
    ASSERT_EQ(Enum->Clone(clone.Out()), S_OK);
    Filter->IncrementPinVersion();  // the filter says its pins changed
    IPin* pin = nullptr;
    ULONG fetched = 0;
    EXPECT_EQ(Enum->Next(1, &pin, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(Enum->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ComRef<IEnumPins> another;
    EXPECT_EQ(Enum->Clone(another.Out()), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_FALSE(another);
    ASSERT_EQ(Enum->Reset(), S_OK);  // back in step with the new set
    // Only the version had moved and the pins are the same three, so Reset yields them all again
    // from the start.
    EXPECT_EQ(Fetch(Enum.Get(), 3, S_OK), PinsAt({0, 1, 2}));

    // A pin added is seen even through an enumerator made before.
    ASSERT_EQ(clone->Reset(), S_OK);
    // Add moves the version by itself, without a call to IncrementPinVersion. The clone had just
    // been brought into step by its Reset and falls out again.
    Pins.push_back(Filter->Add<TestPin>(L"d", PINDIR_INPUT));
    EXPECT_EQ(clone->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ASSERT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(Fetch(clone.Get(), 5, S_FALSE), PinsAt({0, 1, 2, 3}));
}

TEST(EnumPinsQueryTest, AnswersItsOwnInterfaces) {
    ComRef<TestFilter> filter = TestFilter::Create();
    ComRef<IEnumPins> e;
    ASSERT_EQ(filter->EnumPins(e.Out()), S_OK);
    IUnknown* unk = nullptr;
    ASSERT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    IEnumPins* again = nullptr;
    ASSERT_EQ(unk->QueryInterface(IID_IEnumPins, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, e.Get());
    again->Release();
    unk->Release();
    // A non-null start value shows that the failed query cleared the pointer.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(e->QueryInterface(IID_IPin, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(filter->EnumPins(nullptr), E_POINTER);
}

class EnumMediaTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Filter = TestFilter::Create();
        Pin = Filter->Add<TestPin>(L"p", PINDIR_OUTPUT);
        Pin->Offered = {A, B, C};
        ASSERT_EQ(Pin->EnumMediaTypes(Enum.Out()), S_OK);
    }
    // Fetches up to n types, checks each is a deep copy, and frees them.
    std::vector<CMediaType> Fetch(IEnumMediaTypes* e, ULONG n, HRESULT expected) {
        std::vector<AM_MEDIA_TYPE*> got(n + 1, nullptr);
        ULONG fetched = 99;
        EXPECT_EQ(e->Next(n, got.data(), &fetched), expected);
        std::vector<CMediaType> types;
        for (ULONG i = 0; i < fetched; ++i) {
            // The copy is taken first, because DeleteMediaType below frees both the record and its
            // block.
            types.emplace_back(*got[i]);
            for (const CMediaType& offered : Pin->Offered) {
                // A block shared with the pin would be freed here and leave the pin's own type
                // pointing at released memory. Types without a block have nothing to share.
                EXPECT_TRUE(got[i]->pbFormat == nullptr || got[i]->pbFormat != offered.pbFormat);
            }
            DeleteMediaType(got[i]);
        }
        return types;
    }

    const CMediaType A = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1});
    const CMediaType B = MakeType(MEDIATYPE_Video, kSubtypeB, FORMAT_VideoInfo, {2, 2});
    // The three blocks have lengths 1, 2 and 3, so a block paired with the wrong type shows up in
    // the comparison.
    const CMediaType C = MakeType(MEDIATYPE_Audio, kSubtypeA, FORMAT_WaveFormatEx, {3, 3, 3});
    ComRef<TestFilter> Filter;
    TestPin* Pin = nullptr;
    ComRef<IEnumMediaTypes> Enum;
};

TEST_F(EnumMediaTypesTest, NextSkipResetClone) {
    EXPECT_EQ(Fetch(Enum.Get(), 2, S_OK), (std::vector<CMediaType>{A, B}));
    EXPECT_EQ(Fetch(Enum.Get(), 2, S_FALSE), (std::vector<CMediaType>{C}));
    EXPECT_EQ(Enum->Reset(), S_OK);
    EXPECT_EQ(Enum->Skip(2), S_OK);
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_OK), (std::vector<CMediaType>{C}));
    EXPECT_EQ(Enum->Reset(), S_OK);
    // Skipping four of three types stops at the end and does not wrap, so the next fetch is empty.
    EXPECT_EQ(Enum->Skip(4), S_FALSE);
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_FALSE), (std::vector<CMediaType>{}));

    EXPECT_EQ(Enum->Reset(), S_OK);
    EXPECT_EQ(Enum->Skip(1), S_OK);
    ComRef<IEnumMediaTypes> clone;
    ASSERT_EQ(Enum->Clone(clone.Out()), S_OK);
    EXPECT_EQ(Fetch(clone.Get(), 5, S_FALSE), (std::vector<CMediaType>{B, C}));
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_OK), (std::vector<CMediaType>{B}));

    AM_MEDIA_TYPE* types[2] = {};
    EXPECT_EQ(Enum->Next(2, types, nullptr), E_INVALIDARG);
    EXPECT_EQ(Enum->Next(1, nullptr, nullptr), E_POINTER);
}

TEST_F(EnumMediaTypesTest, PinWithoutTypesEnumeratesNothing) {
    TestPin* none = Filter->Add<TestPin>(L"none", PINDIR_INPUT);
    ComRef<IEnumMediaTypes> e;
    // An empty type list is no error: the enumerator is created, and its first Next returns
    // S_FALSE with nothing fetched.
    ASSERT_EQ(none->EnumMediaTypes(e.Out()), S_OK);
    EXPECT_EQ(Fetch(e.Get(), 1, S_FALSE), (std::vector<CMediaType>{}));
    EXPECT_EQ(e->Skip(1), S_FALSE);
}

TEST_F(EnumMediaTypesTest, ChangedTypeListPutsTheEnumeratorOutOfStep) {
    Pin->Offered = {C};
    // Assigning the list is followed by this call because the version is what tells enumerators
    // about the change.
    Pin->IncrementTypeVersion();
    AM_MEDIA_TYPE* type = nullptr;
    EXPECT_EQ(Enum->Next(1, &type, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(type, nullptr);
    EXPECT_EQ(Enum->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ComRef<IEnumMediaTypes> clone;
    EXPECT_EQ(Enum->Clone(clone.Out()), VFW_E_ENUM_OUT_OF_SYNC);
    ASSERT_EQ(Enum->Reset(), S_OK);
    // After Reset the new list is read: one type of the two asked for, hence S_FALSE.
    EXPECT_EQ(Fetch(Enum.Get(), 2, S_FALSE), (std::vector<CMediaType>{C}));
}

TEST_F(EnumMediaTypesTest, TheEnumeratorHoldsThePinsFilter) {
    std::shared_ptr<bool> destroyed = Filter->Destroyed;
    Filter.Reset();
    EXPECT_FALSE(*destroyed);
    // Fetch reads Pin through a raw pointer. That works only while the enumerator still holds the
    // filter, so Pin must not be used after the Reset below.
    EXPECT_EQ(Fetch(Enum.Get(), 1, S_OK), (std::vector<CMediaType>{A}));
    Enum.Reset();
    EXPECT_TRUE(*destroyed);
}

}  // namespace

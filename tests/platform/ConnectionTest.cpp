// The IPin connection protocol between two test pins on two test filters.
#include "platform/BasePin.h"
#include "tests/platform/PlatformDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Drives an output pin and an input pin, each on its own test filter, through Connect,
// ReceiveConnection and Disconnect. A test sets which types the pins offer and accept and what
// their hooks return, makes the call, then checks the result code, the state of both pins and the
// logged hook calls. Both filters write to one log, so the order of calls can be compared across
// the two pins. SetUp records each filter's reference count before anything connects, and the two
// Expect helpers measure against it, so a test must hold no extra filter or pin reference when it
// calls them.
const CMediaType kVideoA = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2});
// Shares the major type of kVideoA but not its subtype or format bytes, so accepting one does not
// accept the other.
const CMediaType kVideoB = MakeType(MEDIATYPE_Video, kSubtypeB, FORMAT_VideoInfo, {3});
// Has the subtype of kVideoA under another major type, so a request for any audio must separate
// the two by major type.
const CMediaType kAudioA = MakeType(MEDIATYPE_Audio, kSubtypeA, FORMAT_WaveFormatEx, {4, 5});

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        OutFilter = TestFilter::Create(&Log);
        InFilter = TestFilter::Create(&Log);
        Out = OutFilter->Add<TestPin>(L"out", PINDIR_OUTPUT);
        In = InFilter->Add<TestPin>(L"in", PINDIR_INPUT);
        // Taken once the pins exist and before any connection, so a later difference comes from
        // the connection or from a reference the test still holds.
        OutRefs = RefCount(OutFilter.Get());
        InRefs = RefCount(InFilter.Get());
    }
    // Connected pins hold references on each other's filters, a cycle that would keep both alive
    // after the ComRefs go. Disconnect undoes only the side it is called on, so both pins need it;
    // on an unconnected pin it just returns S_FALSE.
    void TearDown() override {
        Out->Disconnect();
        In->Disconnect();
    }

    bool Logged(const std::string& entry) const {
        return std::find(Log.begin(), Log.end(), entry) != Log.end();
    }
    size_t Count(const std::string& entry) const {
        return static_cast<size_t>(std::count(Log.begin(), Log.end(), entry));
    }
    // Neither pin is connected, and neither filter holds a reference taken by the attempt.
    void ExpectUnconnected() {
        EXPECT_FALSE(Out->IsConnected());
        EXPECT_FALSE(In->IsConnected());
        // Starts as a non-null junk value, so the null check below passes only if the failing
        // ConnectedTo clears the pointer itself.
        IPin* peer = reinterpret_cast<IPin*>(0x1);
        EXPECT_EQ(Out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(peer, nullptr);
        AM_MEDIA_TYPE mt;
        // The failing call must still leave an empty type behind, with no format block for the
        // caller to free.
        EXPECT_EQ(In->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(mt.pbFormat, nullptr);
        EXPECT_EQ(mt.majortype, GUID_NULL);
        // Looks at the pin's own stored type: a failed attempt or a disconnect must also drop the
        // format bytes it had set.
        EXPECT_EQ(Out->Connection().FormatLength(), 0u);
        EXPECT_EQ(RefCount(OutFilter.Get()), OutRefs);
        EXPECT_EQ(RefCount(InFilter.Get()), InRefs);
    }
    // The ASSERT macros leave only this helper, not the test that called it, so a test goes on
    // after a failure in here.
    void ExpectConnectedWith(const CMediaType& mt) {
        IPin* peer = nullptr;
        ASSERT_EQ(Out->ConnectedTo(&peer), S_OK);
        EXPECT_EQ(peer, static_cast<IPin*>(In));
        // ConnectedTo hands out a reference that counts on the peer's filter. It has to go before
        // the counts at the end are compared.
        peer->Release();
        ASSERT_EQ(In->ConnectedTo(&peer), S_OK);
        EXPECT_EQ(peer, static_cast<IPin*>(Out));
        peer->Release();
        AM_MEDIA_TYPE out, in;
        ASSERT_EQ(Out->ConnectionMediaType(&out), S_OK);
        ASSERT_EQ(In->ConnectionMediaType(&in), S_OK);
        EXPECT_TRUE(MediaTypesEqual(out, mt));
        EXPECT_TRUE(MediaTypesEqual(in, mt));
        // Each copy owns its own format block, which must be freed separately.
        FreeMediaType(out);
        FreeMediaType(in);
        // Each side holds one reference on the other's filter.
        EXPECT_EQ(RefCount(OutFilter.Get()), OutRefs + 1);
        EXPECT_EQ(RefCount(InFilter.Get()), InRefs + 1);
    }

    // Declared before the filters so that it is destroyed after them: they keep a raw pointer to
    // it, and their pins log through that pointer.
    CallLog Log;
    ComRef<TestFilter> OutFilter, InFilter;
    // Owned by the filters, so these pointers are valid only while OutFilter and InFilter live.
    TestPin* Out = nullptr;
    TestPin* In = nullptr;
    ULONG OutRefs = 0, InRefs = 0;
};

TEST_F(ConnectionTest, CompleteTypeRunsEveryStepInOrder) {
    Out->Accepted = {kVideoA};
    In->Accepted = {kVideoA};
    ASSERT_EQ(Out->Connect(In, &kVideoA), S_OK);
    ExpectConnectedWith(kVideoA);
    // The receiver finishes its whole side before our pin sets its type. By the time
    // out.CompleteConnect runs the input is already connected, which is why a failure there must
    // also disconnect the receiver.
    const CallLog expected = {"out.CheckConnect",  "out.CheckMediaType", "in.CheckConnect",
                              "in.CheckMediaType", "in.SetMediaType",    "in.CompleteConnect",
                              "out.SetMediaType",  "out.CompleteConnect"};
    EXPECT_EQ(Log, expected);
}

struct AgreeCase {
    const char* Name;
    // Offers feed GetMediaType and accepts feed CheckMediaType. They are separate so that a pin
    // can refuse a type it offers, or accept one it never lists.
    std::vector<CMediaType> OutOffers, InOffers, OutAccepts, InAccepts;
    const CMediaType* Wanted;  // null: no type given
    HRESULT Result;
    const CMediaType* Chosen;  // on success
};

const CMediaType kAnyVideo = MakeType(MEDIATYPE_Video, GUID_NULL, GUID_NULL);
// A GUID_NULL subtype and format make the type partial: it narrows the candidates by major type
// instead of being tried as it stands.
const CMediaType kAnyAudio = MakeType(MEDIATYPE_Audio, GUID_NULL, GUID_NULL);

// With no complete type given, the receiver's offers are tried in order, then ours. In
// FirstTypeBothAccept our pin refuses kVideoA, so the receiver's second offer, kAudioA, wins. In
// OursWhenTheReceiversFail the receiver's only offer, kVideoA, is refused by our pin, and our own
// kVideoB is then accepted by both.
TEST_F(ConnectionTest, TypesAreAgreedFromTheReceiverThenFromUs) {
    const AgreeCase cases[] = {
        {"ReceiverTypeFirst",
         {kVideoB},
         {kVideoA, kVideoB},
         {kVideoA, kVideoB},
         {kVideoA, kVideoB},
         nullptr,
         S_OK,
         &kVideoA},
        {"FirstTypeBothAccept",
         {kVideoB},
         {kVideoA, kAudioA},
         {kAudioA, kVideoB},
         {kVideoA, kAudioA},
         nullptr,
         S_OK,
         &kAudioA},
        {"OursWhenTheReceiversFail",
         {kVideoB},
         {kVideoA},
         {kVideoB},
         {kVideoA, kVideoB},
         nullptr,
         S_OK,
         &kVideoB},
        {"PartialFiltersMajorType",
         {},
         {kVideoA, kAudioA},
         {kVideoA, kAudioA},
         {kVideoA, kAudioA},
         &kAnyAudio,
         S_OK,
         &kAudioA},
        {"PartialFitsNothing",
         {kVideoB},
         {kVideoA},
         {kVideoA, kVideoB},
         {kVideoA, kVideoB},
         &kAnyAudio,
         VFW_E_NO_ACCEPTABLE_TYPES,
         nullptr},
        {"NoCommonType",
         {kVideoB},
         {kVideoA},
         {kVideoB},
         {kVideoA},
         nullptr,
         VFW_E_NO_ACCEPTABLE_TYPES,
         nullptr},
        {"NoTypesAtAll", {}, {}, {kVideoA}, {kVideoA}, nullptr, VFW_E_NO_ACCEPTABLE_TYPES, nullptr},
        {"CompleteTypeRefusedByUs",
         {kVideoA},
         {kVideoA},
         {},
         {kVideoA},
         &kVideoA,
         VFW_E_TYPE_NOT_ACCEPTED,
         nullptr},
        {"CompleteTypeRefusedByReceiver",
         {kVideoA},
         {kVideoA},
         {kVideoA},
         {},
         &kVideoA,
         VFW_E_TYPE_NOT_ACCEPTED,
         nullptr},
        // A complete type is tried as given, even one neither pin offers.
        {"CompleteTypeNotOffered", {}, {}, {kVideoB}, {kVideoB}, &kVideoB, S_OK, &kVideoB},
    };
    for (const AgreeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The case before may have left the pins connected, and Connect would then refuse. This
        // comes before the log is cleared because breaking a connection writes entries of its own.
        Out->Disconnect();
        In->Disconnect();
        Log.clear();
        Out->Offered = c.OutOffers;
        In->Offered = c.InOffers;
        Out->Accepted = c.OutAccepts;
        In->Accepted = c.InAccepts;
        EXPECT_EQ(Out->Connect(In, c.Wanted), c.Result);
        if (c.Chosen) {
            ExpectConnectedWith(*c.Chosen);
        } else {
            ExpectUnconnected();
        }
    }
}

// An empty Accepted list makes our CheckMediaType refuse everything. Our CheckConnect has already
// run by then, so our side is broken once although the receiver was never asked.
TEST_F(ConnectionTest, RefusedTypeNeverReachesTheReceiver) {
    Out->Accepted = {};
    In->Accepted = {kVideoA};
    EXPECT_EQ(Out->Connect(In, &kVideoA), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(Logged("in.CheckConnect"));
    EXPECT_EQ(Count("out.BreakConnect"), 1u);
    ExpectUnconnected();
}

struct FailureCase {
    const char* Name;
    // TestPin returns these values only after the base class hook has succeeded, so S_OK here
    // means the base result stands.
    HRESULT OutCheckConnect, InCheckConnect, OutComplete, InComplete;
    HRESULT Result;
    bool ReceiverDisconnected;  // the receiver had accepted and was told to let go
};

// A failure at any step undoes the connection on both sides and breaks it on ours.
TEST_F(ConnectionTest, FailureAfterTheAttemptBeganRollsBackBothSides) {
    const FailureCase cases[] = {
        {"OurCheckConnect", E_ABORT, S_OK, S_OK, S_OK, E_ABORT, false},
        {"ReceiverCheckConnect", S_OK, E_NOINTERFACE, S_OK, S_OK, E_NOINTERFACE, false},
        {"ReceiverCompleteConnect", S_OK, S_OK, S_OK, E_ABORT, E_ABORT, false},
        {"OurCompleteConnect", S_OK, S_OK, E_ABORT, S_OK, E_ABORT, true},
    };
    Out->Accepted = {kVideoA};
    In->Accepted = {kVideoA};
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing per case makes the single out.BreakConnect below belong to this attempt alone.
        Log.clear();
        Out->CheckConnectResult = c.OutCheckConnect;
        In->CheckConnectResult = c.InCheckConnect;
        Out->CompleteConnectResult = c.OutComplete;
        In->CompleteConnectResult = c.InComplete;
        EXPECT_EQ(Out->Connect(In, &kVideoA), c.Result);
        ExpectUnconnected();
        EXPECT_EQ(Count("out.BreakConnect"), 1u);
        // The receiver breaks its own attempt when it fails, or on our Disconnect after ours.
        EXPECT_EQ(Logged("in.BreakConnect"),
                  c.InCheckConnect != S_OK || c.InComplete != S_OK || c.ReceiverDisconnected);
    }
    // The same pins connect once nothing fails any more.
    Out->CheckConnectResult = In->CheckConnectResult = S_OK;
    Out->CompleteConnectResult = In->CompleteConnectResult = S_OK;
    // There is no Disconnect after the failed attempts, so this succeeds only if they left nothing
    // behind on either pin.
    EXPECT_EQ(Out->Connect(In, &kVideoA), S_OK);
    ExpectConnectedWith(kVideoA);
}

// Enumerating, the reason of substance outlives the "type not accepted" of every attempt.
TEST_F(ConnectionTest, EnumerationReportsTheReasonThatIsNotAboutTypes) {
    // Two offers from the receiver and none from us give two attempts. Each is stopped by the
    // receiver's CheckConnect, so the caller sees E_NOINTERFACE and not VFW_E_NO_ACCEPTABLE_TYPES.
    In->Offered = {kVideoA, kVideoB};
    Out->AcceptAll = In->AcceptAll = true;
    In->CheckConnectResult = E_NOINTERFACE;
    EXPECT_EQ(Out->Connect(In, nullptr), E_NOINTERFACE);
    EXPECT_EQ(Count("in.BreakConnect"), 2u);  // once per attempt
    ExpectUnconnected();
}

TEST_F(ConnectionTest, PinsOfOneDirectionDoNotConnect) {
    TestPin* other = InFilter->Add<TestPin>(L"out2", PINDIR_OUTPUT);
    // Both pins take any type, so only the direction can stop the connection.
    other->AcceptAll = Out->AcceptAll = true;
    EXPECT_EQ(Out->Connect(other, &kVideoA), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(Out->IsConnected());
    EXPECT_FALSE(other->IsConnected());
}

TEST_F(ConnectionTest, AlreadyConnectedOrRunningIsRefusedBeforeAnyCheck) {
    Out->AcceptAll = In->AcceptAll = true;
    ASSERT_EQ(Out->Connect(In, &kVideoA), S_OK);
    ComRef<TestFilter> third = TestFilter::Create(&Log);
    TestPin* spare = third->Add<TestPin>(L"spare", PINDIR_INPUT);
    spare->AcceptAll = true;
    // Drops the entries of the successful connection, so the empty log below shows that both
    // refusals came before any hook ran.
    Log.clear();
    EXPECT_EQ(Out->Connect(spare, &kVideoA), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(In->ReceiveConnection(Out, &kVideoA), VFW_E_ALREADY_CONNECTED);
    EXPECT_TRUE(Log.empty());

    TestPin* spareOut = third->Add<TestPin>(L"spareOut", PINDIR_OUTPUT);
    spareOut->AcceptAll = true;
    ASSERT_EQ(third->Pause(), S_OK);
    Log.clear();
    EXPECT_EQ(spareOut->Connect(spare, &kVideoA), VFW_E_NOT_STOPPED);
    // The receiver answers for its own filter's state, even though Out is connected elsewhere.
    EXPECT_EQ(spare->ReceiveConnection(Out, &kVideoA), VFW_E_NOT_STOPPED);
    EXPECT_TRUE(Log.empty());
    ASSERT_EQ(third->Stop(), S_OK);
}

TEST_F(ConnectionTest, DisconnectRules) {
    EXPECT_EQ(Out->Disconnect(), S_FALSE);  // nothing to undo
    Out->AcceptAll = In->AcceptAll = true;
    ASSERT_EQ(Out->Connect(In, &kVideoA), S_OK);

    ASSERT_EQ(OutFilter->Pause(), S_OK);
    EXPECT_EQ(Out->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_TRUE(Out->IsConnected());
    ASSERT_EQ(OutFilter->Stop(), S_OK);

    Log.clear();
    EXPECT_EQ(Out->Disconnect(), S_OK);
    // S_OK rather than S_FALSE shows that the input was still connected after Out let go: neither
    // side disconnects the other here.
    EXPECT_EQ(In->Disconnect(), S_OK);
    EXPECT_EQ((CallLog{"out.BreakConnect", "in.BreakConnect"}), Log);
    ExpectUnconnected();
    EXPECT_EQ(Out->Disconnect(), S_FALSE);

    // Reconnecting afterwards, with another type, works.
    ASSERT_EQ(Out->Connect(In, &kAudioA), S_OK);
    ExpectConnectedWith(kAudioA);
}

// Out is never told of this connection, so only the input's state changes and only In->Disconnect
// in TearDown undoes it.
TEST_F(ConnectionTest, ReceiveConnectionAloneConnectsTheInputSide) {
    In->Accepted = {kVideoA};
    EXPECT_EQ(In->ReceiveConnection(Out, nullptr), E_POINTER);
    EXPECT_EQ(In->ReceiveConnection(nullptr, &kVideoA), E_POINTER);
    EXPECT_EQ(In->ReceiveConnection(Out, &kVideoB), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_FALSE(In->IsConnected());
    // The two calls with null arguments return before anything needs undoing; the one entry comes
    // from the refused kVideoB.
    EXPECT_EQ(Count("in.BreakConnect"), 1u);
    ASSERT_EQ(In->ReceiveConnection(Out, &kVideoA), S_OK);
    EXPECT_TRUE(In->IsConnected());
    EXPECT_EQ(In->Connection(), kVideoA);
    EXPECT_EQ(In->GetConnected(), static_cast<IPin*>(Out));
}

// The connection code holds the filter's lock; a pin's hooks may take it again, as a splitter's
// do when it builds or removes its output pins.
TEST_F(ConnectionTest, HooksMayTakeTheFilterLockAgain) {
    Out->AcceptAll = In->AcceptAll = true;
    // Makes CompleteConnect and BreakConnect call FindPin, which takes the filter's lock on the
    // thread that already holds it. This works only while that lock is recursive.
    Out->ReenterFilter = In->ReenterFilter = true;
    ASSERT_EQ(Out->Connect(In, &kVideoA), S_OK);
    EXPECT_TRUE(Logged("out.Reentered"));
    EXPECT_TRUE(Logged("in.Reentered"));
    // Removes the entry from CompleteConnect, so the one counted below comes from BreakConnect.
    Log.clear();
    EXPECT_EQ(In->Disconnect(), S_OK);
    EXPECT_EQ(Count("in.Reentered"), 1u);
}

TEST_F(ConnectionTest, PinInformation) {
    PIN_INFO info;
    ASSERT_EQ(Out->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(OutFilter.Get()));
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(std::wstring(info.achName), L"out");
    EXPECT_EQ(RefCount(OutFilter.Get()), OutRefs + 1);  // the filter came AddRef'd
    info.pFilter->Release();

    LPWSTR id = nullptr;
    ASSERT_EQ(In->QueryId(&id), S_OK);
    EXPECT_EQ(std::wstring(id), L"in");
    CoTaskMemFree(id);

    // Starts as the opposite direction, so the check passes only if the call writes the value.
    PIN_DIRECTION dir = PINDIR_OUTPUT;
    EXPECT_EQ(In->QueryDirection(&dir), S_OK);
    EXPECT_EQ(dir, PINDIR_INPUT);

    In->Accepted = {kVideoA};
    EXPECT_EQ(In->QueryAccept(&kVideoA), S_OK);
    // A refused type is an answer and not an error: the E_FAIL from CheckMediaType comes back as
    // S_FALSE.
    EXPECT_EQ(In->QueryAccept(&kVideoB), S_FALSE);

    EXPECT_EQ(Out->QueryPinInfo(nullptr), E_POINTER);
    EXPECT_EQ(Out->QueryId(nullptr), E_POINTER);
    EXPECT_EQ(Out->QueryDirection(nullptr), E_POINTER);
    EXPECT_EQ(Out->QueryAccept(nullptr), E_POINTER);
    EXPECT_EQ(Out->ConnectedTo(nullptr), E_POINTER);
    EXPECT_EQ(Out->ConnectionMediaType(nullptr), E_POINTER);
    EXPECT_EQ(Out->EnumMediaTypes(nullptr), E_POINTER);
    EXPECT_EQ(Out->Connect(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(Out->QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(Out->Notify(nullptr, Quality{}), E_NOTIMPL);
    EXPECT_EQ(In->EndOfStream(), S_OK);
}

TEST_F(ConnectionTest, LongPinNamesAreCutToTheRecord) {
    std::wstring name(300, L'x');
    TestPin* pin = OutFilter->Add<TestPin>(name.c_str(), PINDIR_OUTPUT);
    PIN_INFO info;
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    info.pFilter->Release();
    // MAX_PIN_NAME includes the terminating null. With the usual 128, a name of 300 characters
    // keeps its first 127.
    EXPECT_EQ(std::wstring(info.achName), name.substr(0, MAX_PIN_NAME - 1));
    LPWSTR id = nullptr;
    ASSERT_EQ(pin->QueryId(&id), S_OK);
    EXPECT_EQ(std::wstring(id), name);  // the id is the whole name
    CoTaskMemFree(id);
}

TEST_F(ConnectionTest, ACutPinNameKeepsNoHalfOfASurrogatePair) {
    // A high and a low surrogate, two UTF-16 units that form one character and mean nothing apart.
    const std::wstring pair = {static_cast<wchar_t>(0xD83C), static_cast<wchar_t>(0xDFB5)};
    struct CutCase {
        size_t Before;  // units before the pair
        std::wstring Expected;
    };
    // The record has room for MAX_PIN_NAME - 1 units. With 128, a pair after 125 units ends
    // exactly at 127 and stays. After 126 units only its first half would fit, so the whole pair
    // goes and the name is 126 long.
    const CutCase cases[] = {
        {MAX_PIN_NAME - 3, std::wstring(MAX_PIN_NAME - 3, L'x') + pair},  // the pair fits
        {MAX_PIN_NAME - 2, std::wstring(MAX_PIN_NAME - 2, L'x')},         // it would be cut
    };
    for (const CutCase& c : cases) {
        // The tail makes the name too long in both cases, so the cut happens even where the pair
        // fits.
        const std::wstring name = std::wstring(c.Before, L'x') + pair + L"yz";
        TestPin* pin = OutFilter->Add<TestPin>(name.c_str(), PINDIR_OUTPUT);
        PIN_INFO info;
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
        info.pFilter->Release();
        EXPECT_EQ(std::wstring(info.achName), c.Expected) << c.Before;
    }
}

}  // namespace

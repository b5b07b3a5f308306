// The splitter's IAMMediaContent in the in-process graph: the content description of the
// connected file field by field, what it answers without a file, the getters it does not
// implement, null out pointers, the interface query and aggregation, and the module's object
// count afterwards.
#include "realmedia/splitter/RMSplitter.h"
#include "tests/realmedia/splitter/NewSplitter.h"
#include "tests/support/FfmpegFile.h"
#include "tests/support/TestStreams.h"
#include "tests/support/CaseName.h"
#include "tests/support/MemoryAsyncReader.h"
#include "host/graph/Graph.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace rmsplittest;
using rmtest::ContentParams;
using rmtest::RMWriter;

using Getter = decltype(&IAMMediaContent::get_Title);

// What one getter answered: its result and the string it handed out.
struct Answer {
    HRESULT Result = S_OK;
    std::wstring Text;  // kNull: a null BSTR; kUntouched: the out pointer kept its old value
    bool operator==(const Answer&) const = default;
    // Every character outside printable ASCII prints as '?', so two different answers can look
    // alike in a failure message; the character count helps to tell them apart.
    friend void PrintTo(const Answer& a, std::ostream* os) {
        *os << std::hex << "0x" << static_cast<uint32_t>(a.Result) << std::dec << " \"";
        for (wchar_t c : a.Text) {
            *os << (c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
        }
        *os << "\" (" << a.Text.size() << " characters)";
    }
};

const std::wstring kNull = L"<null>";
const std::wstring kUntouched = L"<untouched>";

// Calls one getter and takes ownership of the string it hands out, so a caller has nothing to
// free. A getter that leaves the out pointer alone is told apart from one that sets it to null.
Answer Ask(IAMMediaContent* content, Getter getter) {
    // The address of this stack array marks the pointer as unwritten. It is not a BSTR, so the
    // path that finds it unchanged must return before SysFreeString.
    OLECHAR old[] = {'?', 0};
    BSTR out = old;
    Answer answer{(content->*getter)(&out), {}};
    if (out == old) {
        answer.Text = kUntouched;
        return answer;
    }
    // The length comes from the BSTR's own prefix and not from a terminator, so a 0 character
    // inside an answer would show up in the comparison.
    answer.Text = out ? std::wstring(out, SysStringLen(out)) : kNull;
    // SysFreeString accepts null, so the kNull case needs no branch.
    SysFreeString(out);
    return answer;
}

// The four answers from the file's content description: title, author, copyright, description.
using Answers = std::array<Answer, 4>;
// The order here fixes what each position in an Answers means: index 0 is the title, 3 the
// description. Expected values are written in the same order, so a change here has to be made in
// every one of them.
constexpr std::array<Getter, 4> kFieldGetters = {
    &IAMMediaContent::get_Title, &IAMMediaContent::get_AuthorName, &IAMMediaContent::get_Copyright,
    &IAMMediaContent::get_Description};

// The getters the file has nothing for.
constexpr std::array<Getter, 9> kOtherGetters = {&IAMMediaContent::get_Rating,
                                                 &IAMMediaContent::get_BaseURL,
                                                 &IAMMediaContent::get_LogoURL,
                                                 &IAMMediaContent::get_LogoIconURL,
                                                 &IAMMediaContent::get_WatermarkURL,
                                                 &IAMMediaContent::get_MoreInfoURL,
                                                 &IAMMediaContent::get_MoreInfoBannerImage,
                                                 &IAMMediaContent::get_MoreInfoBannerURL,
                                                 &IAMMediaContent::get_MoreInfoText};

Answers AskFields(IAMMediaContent* content) {
    Answers answers;
    for (size_t i = 0; i < kFieldGetters.size(); ++i) {
        answers[i] = Ask(content, kFieldGetters[i]);
    }
    return answers;
}

Answer Found(std::wstring text) {
    return {S_OK, std::move(text)};
}
// For text beyond U+FFFF: the UTF-16 units, one WCHAR each, as every build hands them out.
Answer Found(std::u16string_view units) {
    // Each unit is widened on its own, so U+1F3B5 stays the two elements D83C and DFB5 even where
    // wchar_t has 32 bits. A wide literal of that character would be a single element there and
    // would not match.
    return Found(std::wstring(units.begin(), units.end()));
}
// The null text is part of the expectation: a getter that returned VFW_E_NOT_FOUND but left the
// out pointer alone would give kUntouched and fail. This copies kNull, and kNothing copies this,
// so the three must stay defined in this order.
const Answer kNotFound{VFW_E_NOT_FOUND, kNull};
const Answers kNothing = {kNotFound, kNotFound, kNotFound, kNotFound};

// One RealVideo stream (so the file gets a pin and connects) and, when given, a content
// description.
Bytes FileWith(const std::optional<ContentParams>& content) {
    RMWriter w;
    w.FileHeader().Properties({.DurationMs = 1000});
    // No value leaves the content chunk out altogether, while a default ContentParams writes a
    // chunk with empty fields. The cases NoContentChunk and EmptyFields rely on that difference.
    if (content) {
        w.Content(*content);
    }
    w.MediaProperties(VideoStream(0));
    // The data chunk gets no packets: the tests that use this file connect it but never run the
    // graph.
    w.Data({});
    return w.Build();
}

class MediaContent : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the splitter exists, so that TearDown can expect exactly this count again
        // and a leaked reference shows as a higher one.
        Baseline = CUnknown::ObjectsActive();
        ASSERT_EQ(NewSplitter(Filter), S_OK);
        ASSERT_EQ(Graph.AddFilter(Filter.Get()), S_OK);
        ASSERT_EQ(
            Filter->QueryInterface(IID_IAMMediaContent, reinterpret_cast<void**>(Content.Out())),
            S_OK);
    }
    // The interface, the graph and the filter all have to be let go before the count is read.
    // References local to a test are gone by then, since its body has returned.
    void TearDown() override {
        Content.Reset();
        Graph.Teardown();
        Filter.Reset();
        EXPECT_EQ(CUnknown::ObjectsActive(), Baseline) << "every object released";
    }

    // Also used while a source is already connected, to replace it. The test keeps no reference to
    // the reader, so nothing here needs releasing before the object count is checked.
    HRESULT Connect(const Bytes& file) {
        return Graph.ConnectSource(MemoryAsyncReader::Create(file).Get());
    }
    Answers Fields() { return AskFields(Content.Get()); }

    LONG Baseline = 0;
    ::Graph Graph;
    ComRef<IBaseFilter> Filter;
    ComRef<IAMMediaContent> Content;
};

struct FieldCase {
    const char* Name;
    std::optional<ContentParams> Content;
    Answers Expected;  // title, author, copyright, description
};

// Adds the parameter to the plain fixture instead of changing it, so the TEST_F tests can go on
// using MediaContent without one.
class MediaContentFields : public MediaContent, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(MediaContentFields, AnswerTheContentDescriptionOfTheConnectedFile) {
    const FieldCase& c = GetParam();
    ASSERT_EQ(Connect(FileWith(c.Content)), S_OK);
    EXPECT_EQ(Fields(), c.Expected);
}

// Strings with 0 bytes are built with an explicit length, because a bare literal would end at the
// first one: "Ti\0tle" passes 6 bytes and 2 characters come back. The bytes in BytesAbove127 are
// not valid UTF-8 (E9 ends the text with no continuation byte, A9 has no lead byte), which is what
// sends them to the code page. 65535 is the largest length 16 bits can hold, and the comment after
// that title shows that the fields behind it are still found.
INSTANTIATE_TEST_SUITE_P(
    Files, MediaContentFields,
    ::testing::Values(
        FieldCase{"EveryField",
                  ContentParams{.Title = "Clip",
                                .Author = "Someone",
                                .Rights = "(c) 2024 Someone",
                                .Comment = "Shot on a Tuesday"},
                  {Found(L"Clip"), Found(L"Someone"), Found(L"(c) 2024 Someone"),
                   Found(L"Shot on a Tuesday")}},
        FieldCase{"SomeFields",
                  ContentParams{.Title = "Only a title", .Comment = "and a comment"},
                  {Found(L"Only a title"), kNotFound, kNotFound, Found(L"and a comment")}},
        FieldCase{"EmptyFields", ContentParams{}, kNothing},
        FieldCase{"NoContentChunk", std::nullopt, kNothing},
        // Up to the first 0 byte, as pin names are taken; a field that begins with one is empty.
        FieldCase{"EmbeddedZeroBytes",
                  ContentParams{.Title = std::string("Ti\0tle", 6),
                                .Author = std::string("\0hidden", 7),
                                .Rights = std::string("R\0\0", 3),
                                .Comment = std::string(1, '\0')},
                  {Found(L"Ti"), kNotFound, Found(L"R"), kNotFound}},
        // Windows-1252, the native build's ANSI code page.
        FieldCase{"BytesAbove127",
                  ContentParams{.Title = "Caf\xE9",
                                .Author = "\x80\x93q\x94",
                                .Rights = "\xA9 2024",
                                .Comment = "\x81\xFF"},
                  {Found(L"Caf\u00E9"), Found(L"\u20AC\u201Cq\u201D"), Found(L"\u00A9 2024"),
                   Found(L"\u0081\u00FF")}},
        // UTF-8, as today's tools write it; a byte-order mark is dropped.
        FieldCase{"Utf8",
                  ContentParams{.Title = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
                                .Author = "Zo\xC3\xAB",
                                .Rights = "\xEF\xBB\xBF\xC2\xA9 2024",
                                .Comment = "\xF0\x9F\x8E\xB5 on"},
                  {Found(L"Caf\u00E9 \u65E5\u672C"), Found(L"Zo\u00EB"), Found(L"\u00A9 2024"),
                   Found(u"\xD83C\xDFB5 on")}},
        // A byte-order mark and nothing else is empty text.
        FieldCase{"OnlyAByteOrderMark",
                  ContentParams{.Title = "\xEF\xBB\xBF", .Author = "a"},
                  {kNotFound, Found(L"a"), kNotFound, kNotFound}},
        FieldCase{"LongestField",
                  ContentParams{.Title = std::string(65535, 'x'), .Comment = "c"},
                  {Found(std::wstring(65535, L'x')), kNotFound, kNotFound, Found(L"c")}}),
    CaseName());

// The encoding is chosen for each field and not for the whole file: three fields decode as UTF-8
// while the lone E9 byte in the comment falls back to the code page.
TEST_F(MediaContent, AnFfmpegFileGivesItsUtf8TitleAndAuthorAsWritten) {
    // ffmpeg writes the metadata it is given as UTF-8; the last value is not UTF-8 at all and
    // comes through the code page.
    const std::optional<Bytes> file = rmrobust::MakeFfmpegFile(
        "-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -c:v rv20 "
        "-metadata title='Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC' -metadata author='Zo\xC3\xAB' "
        "-metadata copyright='\xF0\x9F\x8E\xB5 2024' -metadata comment='Caf\xE9'");
    // A missing ffmpeg fails the test instead of skipping it.
    ASSERT_TRUE(file.has_value()) << "ffmpeg could not write the file (is it installed?)";
    ASSERT_EQ(Connect(*file), S_OK);
    EXPECT_EQ(Fields(), (Answers{Found(L"Caf\u00E9 \u65E5\u672C"), Found(L"Zo\u00EB"),
                                 Found(u"\xD83C\xDFB5 2024"), Found(L"Caf\u00E9")}));
}

// Walks one filter through connecting, replacing, a refused source and disconnecting. The two
// files fill different fields, so an author left over from the first would show in the answers for
// the second.
TEST_F(MediaContent, AnswersFollowTheConnectedSource) {
    const Bytes first = FileWith(ContentParams{.Title = "First", .Author = "A"});
    const Bytes second = FileWith(ContentParams{.Title = "Second", .Rights = "R"});
    EXPECT_EQ(Fields(), kNothing) << "no source yet";
    ASSERT_EQ(Connect(first), S_OK);
    EXPECT_EQ(Fields(), (Answers{Found(L"First"), Found(L"A"), kNotFound, kNotFound}));
    ASSERT_EQ(Connect(second), S_OK);
    EXPECT_EQ(Fields(), (Answers{Found(L"Second"), kNotFound, Found(L"R"), kNotFound}))
        << "the new file replaces the old one's answers";
    // 64 bytes of 'x' are no RealMedia file. The second file was connected until now, so its
    // answers have to disappear although the new connection fails.
    EXPECT_TRUE(FAILED(Connect(Bytes(64, 'x'))));
    EXPECT_EQ(Fields(), kNothing) << "a source the filter refused";
    // Connects again so that there are answers for the disconnection to clear; after the refused
    // source they were already empty.
    ASSERT_EQ(Connect(first), S_OK);
    ASSERT_EQ(Graph.DisconnectSource(), S_OK);
    EXPECT_EQ(Fields(), kNothing) << "the source disconnected";
}

TEST_F(MediaContent, GettersWithoutAnAnswerInTheFileAreNotImplemented) {
    ASSERT_EQ(Connect(FileWith(
                  ContentParams{.Title = "T", .Author = "A", .Rights = "R", .Comment = "C"})),
              S_OK);
    for (size_t i = 0; i < kOtherGetters.size(); ++i) {
        // Even an unimplemented getter has to set the out pointer to null, since kNull and not
        // kUntouched is expected.
        EXPECT_EQ(Ask(Content.Get(), kOtherGetters[i]), (Answer{E_NOTIMPL, kNull}))
            << "getter " << i;
    }
}

// The file fills all four fields, so E_POINTER cannot be confused with the answer for missing
// text.
TEST_F(MediaContent, NullOutPointersAreRefused) {
    ASSERT_EQ(Connect(FileWith(
                  ContentParams{.Title = "T", .Author = "A", .Rights = "R", .Comment = "C"})),
              S_OK);
    // The four field getters come first, so "getter 4" in a failure message is get_Rating, the
    // first of the others. Those have to check the pointer before they answer E_NOTIMPL.
    std::vector<Getter> all(kFieldGetters.begin(), kFieldGetters.end());
    all.insert(all.end(), kOtherGetters.begin(), kOtherGetters.end());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ((Content.Get()->*all[i])(nullptr), E_POINTER) << "getter " << i;
    }
    EXPECT_EQ(Content->GetTypeInfoCount(nullptr), E_POINTER);
}

TEST_F(MediaContent, DispatchHasNoTypeInformationAndInvokesNothing) {
    // Starts away from 0 so that the write of 0 can be seen.
    UINT count = 7;
    EXPECT_EQ(Content->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Any non-null address will do: it is never dereferenced and only shows that GetTypeInfo sets
    // the pointer to null when it fails.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
    EXPECT_EQ(Content->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
    // A writable array, because LPOLESTR points to non-const characters and a literal could not be
    // passed.
    OLECHAR name[] = {'T', 'i', 't', 'l', 'e', 0};
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(Content->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), E_NOTIMPL);
    EXPECT_EQ(Content->Invoke(1, GUID_NULL, 0, 1, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(MediaContent, TheInterfaceBelongsToTheFilterAndIsTheOnlyNewAnswer) {
    ComRef<IBaseFilter> back;
    ASSERT_EQ(Content->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(back.Out())), S_OK);
    EXPECT_EQ(back.Get(), Filter.Get());
    ComRef<IUnknown> fromContent, fromFilter;
    ASSERT_EQ(Content->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromContent.Out())),
              S_OK);
    ASSERT_EQ(Filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromFilter.Out())),
              S_OK);
    // COM promises a stable pointer only for IUnknown, so object identity is compared through it
    // and not through the other interfaces.
    EXPECT_EQ(fromContent.Get(), fromFilter.Get()) << "one object identity";

    struct QueryCase {
        const char* Name;
        const IID* Iid;
        HRESULT Expected;
    };
    // IAMMediaContent derives from IDispatch, yet the filter is expected to refuse IDispatch
    // itself. The refused rows guard against the query answering for more than it should.
    const QueryCase cases[] = {{"IAMMediaContent", &IID_IAMMediaContent, S_OK},
                               {"IDispatch", &IID_IDispatch, E_NOINTERFACE},
                               {"IMediaSeeking", &IID_IMediaSeeking, S_OK},
                               {"IBaseFilter", &IID_IBaseFilter, S_OK},
                               {"IPropertyBag", &IID_IPropertyBag, E_NOINTERFACE},
                               {"IPin", &IID_IPin, E_NOINTERFACE}};
    for (const QueryCase& c : cases) {
        // A non-null start value, so that a refused query is seen to write null.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(Filter->QueryInterface(*c.Iid, &out), c.Expected) << c.Name;
        if (c.Expected == S_OK && out) {
            // A successful query added a reference; keeping it would make the object count in
            // TearDown fail.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr) << c.Name;
        }
    }
    EXPECT_EQ(Filter->QueryInterface(IID_IAMMediaContent, nullptr), E_POINTER);
}

// An outer object that aggregates the splitter and passes on its IAMMediaContent.
class Aggregator final : public IUnknown {
public:
    Aggregator() {
        HRESULT hr = S_OK;
        CUnknown* inner = CRMSplitter::CreateInstance(this, &hr);
        EXPECT_EQ(hr, S_OK);
        // The non-delegating query yields the splitter's own IUnknown, whose references count on
        // the splitter. A delegating query would come back to this object, and the reference held
        // here would then keep the outer object alive forever.
        inner->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&Inner));
    }
    // Drops the one reference held on the splitter, which is how it goes away together with its
    // outer object.
    ~Aggregator() { Inner->Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IAMMediaContent)) {
            // The interface handed back delegates its AddRef to this object, so the reference is
            // counted in Count although the inner object answered the query.
            return Inner->QueryInterface(riid, ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++Count); }
    STDMETHODIMP_(ULONG) Release() override {
        // Kept in a local because Count must not be read once the object has deleted itself.
        const LONG count = --Count;
        if (count == 0) {
            delete this;
        }
        return static_cast<ULONG>(count);
    }

    // Starts at 1 for the creator, who gives that reference up with Release and never with delete.
    std::atomic<LONG> Count{1};
    IUnknown* Inner = nullptr;  // the splitter's non-delegating unknown
};

TEST(MediaContentAggregation, TheInterfaceAnswersForTheOuterObject) {
    const LONG baseline = CUnknown::ObjectsActive();
    auto* outer = new Aggregator;
    ComRef<IAMMediaContent> content;
    ASSERT_EQ(outer->QueryInterface(IID_IAMMediaContent, reinterpret_cast<void**>(content.Out())),
              S_OK);
    // One reference from the creator and one from content.
    EXPECT_EQ(outer->Count, 2) << "the reference counts on the outer object";
    ComRef<IUnknown> identity;
    ASSERT_EQ(content->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Out())),
              S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer));
    identity.Reset();
    EXPECT_EQ(AskFields(content.Get()), kNothing) << "no source connected";
    // Leaves only the creator's reference, so the Release below returns 0 and destroys both
    // objects; outer must not be used after it.
    content.Reset();
    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(CUnknown::ObjectsActive(), baseline) << "the splitter went with its outer object";
}

// One thread keeps asking for the title while this one swaps the source. An answer is either
// complete text from one of the files or not found, which covers the moments between two
// connections.
TEST_F(MediaContent, AnswersWhileTheSourceChangesComeWholeFromOneFile) {
    // The titles differ in length as well as in letter, so one file's length combined with the
    // other's characters would match neither.
    const std::wstring first(2000, L'a'), second(3000, L'b');
    const Bytes files[] = {FileWith(ContentParams{.Title = std::string(2000, 'a')}),
                           FileWith(ContentParams{.Title = std::string(3000, 'b')})};
    std::atomic<bool> done{false};
    std::thread asker([&] {
        // A player asking while the graph is rebuilt.
        do {
            // The loop tests done only after asking, so at least one answer is checked even if all
            // the rounds finish before this thread starts.
            const Answer answer = Ask(Content.Get(), &IAMMediaContent::get_Title);
            EXPECT_TRUE(answer == kNotFound || answer == Found(first) || answer == Found(second));
        } while (!done.load());
    });
    for (int round = 0; round < 200; ++round) {
        // EXPECT and not ASSERT: a fatal failure would return from the test with the thread still
        // joinable, and the std::thread destructor would then end the program.
        EXPECT_EQ(Connect(files[round % 2]), S_OK);
    }
    EXPECT_EQ(Graph.DisconnectSource(), S_OK);
    // Must be set before the join, or the asking loop would never end. The join in turn has to
    // come before TearDown releases Content, which the thread uses.
    done = true;
    asker.join();
}

}  // namespace

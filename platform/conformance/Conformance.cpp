// Prints what the rest of the tree relies on in the declarations it sees through platform.h:
// widths and signedness of the base types, sizes and member offsets of the records, the vtable
// slot of every interface method, the values of result codes and constants, and the
// identifiers. Built natively it describes our own declarations; built with mingw-w64 (and run
// under wine) it describes the SDK's. compare.sh diffs the two; sdk.txt is the SDK's output
// kept for the native test. One line per fact, in a fixed order.
//
// WCHAR is 16 bits on Windows and 32 natively by design; records holding WCHAR arrays are
// therefore printed as if WCHAR had two bytes, which is how every byte the filter writes is laid
// out.
#include "platform/AMThread.h"
#include "platform/System.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// Writes one decimal fact as kind, name and value with single spaces between them. The output is
// compared as text, so any change to this format also changes every line of the kept sdk.txt. The
// long long parameter keeps a 32-bit unsigned value positive: INFINITE prints as 4294967295, not
// as -1.
void Print(const char* kind, const char* name, long long value) {
    std::printf("%s %s %lld\n", kind, name, value);
}

// Takes the 32-bit pattern rather than a signed number, so a failure code reads in its usual form:
// E_FAIL prints as 0x80004005. Eight digits are always written, zeros included.
void PrintHex(const char* kind, const char* name, uint32_t value) {
    std::printf("%s %s 0x%08X\n", kind, name, static_cast<unsigned>(value));
}

// Writes the registry form with its braces. Data1 may be a different integer type in each build,
// so it is cast to the one type %08X expects; the shorter fields are promoted to int when passed
// and need no cast.
void PrintGuid(const char* name, const GUID& g) {
    std::printf("guid %s {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n", name,
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// The vtable slot of a virtual member function, read from its pointer-to-member as the Itanium
// C++ ABI (which both gcc targets use) lays it out: one plus the byte offset in the table.
template <typename F>
long long SlotOf(F f) {
    // Mirrors the two words of a pointer-to-member: the function part and the adjustment to
    // `this`. Only ptr is used below, as the slot does not depend on the adjustment, but adj must
    // be there for the sizes to agree.
    struct Raw {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    // Stops the build under an ABI whose pointers-to-member have another size, where the
    // arithmetic below would give meaningless slots.
    static_assert(sizeof(F) == sizeof(Raw));
    // The bytes are copied because C++ has no cast from a pointer-to-member to an integer, and
    // reading it through a pointer to Raw would break the aliasing rules.
    std::memcpy(&raw, &f, sizeof(raw));
    // A virtual function is stored as an odd number, its table offset plus one. An even value is
    // the address of an ordinary function, which has no slot.
    if ((raw.ptr & 1) == 0) {
        return -1;  // not virtual
    }
    // With 8-byte pointers, the first entry is stored as 1 and gives (1 - 1) / 8 = 0; the fourth
    // is stored as 25 and gives 24 / 8 = 3. Dividing by the pointer size makes the slot number the
    // same for 32-bit and 64-bit builds.
    return static_cast<long long>((raw.ptr - 1) / sizeof(void*));
}

// Bytes a record holding `count` WCHARs would have with a two-byte WCHAR.
constexpr long long WideAdjust(size_t count) {
    // The result is the surplus that callers subtract from a real size or offset. For 128
    // characters it is 128 * (4 - 2) = 256 with a four-byte WCHAR, and 0 with a two-byte one. Both
    // factors are made signed before the arithmetic, so nothing is computed in size_t.
    return static_cast<long long>(count) * (static_cast<long long>(sizeof(WCHAR)) - 2);
}

}  // namespace

// Prints two lines per type. The # operator takes the name as written at the call, before any
// macro expansion, so both builds print the same name even if one defines it as a macro. The
// do/while makes the pair a single statement.
#define TYPE(T)                                           \
    do {                                                  \
        Print("size", #T, sizeof(T));                     \
        Print("signed", #T, std::is_signed_v<T> ? 1 : 0); \
    } while (0)
// For pointers, enums and records: std::is_signed_v is false for all of these whatever lies
// beneath, so a sign line would tell nothing.
#define SIZE(T) Print("size", #T, sizeof(T))
// `wchars` is the number of WCHARs in the whole record. In a 64-bit build with a four-byte WCHAR,
// PIN_INFO takes 8 + 4 + 512 bytes, padded to 528, and prints 528 - 256 = 272. The two-byte layout
// gives the same: 8 + 4 + 256, padded to 272. This works because the surplus is a multiple of the
// record's alignment, which leaves the padding at the end unchanged.
#define WSIZE(T, wchars) Print("size", #T, static_cast<long long>(sizeof(T)) - WideAdjust(wchars))
#define OFFSET(T, M) Print("offset", #T "." #M, offsetof(T, M))
// Here `wchars` counts only the WCHARs that lie before the member. A member in front of the array,
// or the array itself, starts at the same place in both layouts and uses OFFSET.
#define WOFFSET(T, M, wchars) \
    Print("offset", #T "." #M, static_cast<long long>(offsetof(T, M)) - WideAdjust(wchars))
// The cast drops any difference in the declared type (signed long, int, unsigned), so only the 32
// bits are compared. The argument is printed as written, so an expression such as
// HRESULT_FROM_WIN32(...) becomes the name on its line.
#define CODE(C) PrintHex("code", #C, static_cast<uint32_t>(C))
// The widening keeps the sign of the constant's own type, so a constant with the same bits but
// another signedness shows up too: 0xFFFFFFFF prints as 4294967295 when unsigned and as -1 when it
// is a signed int.
#define VALUE(V) Print("value", #V, static_cast<long long>(V))
#define ID(G) PrintGuid(#G, G)
// &I::M must name exactly one function, because an overloaded name leaves SlotOf's type
// undetermined. The slot counts from the start of the whole table, inherited methods included.
#define SLOT(I, M) Print("slot", #I "::" #M, SlotOf(&I::M))

// LONG, ULONG and DWORD need most care in a native build: they are 32 bits on Windows, while
// `long` is 64 bits on common 64-bit Unix systems. WCHAR is left out because its width differs by
// design.
static void BaseTypes() {
    TYPE(BYTE);
    TYPE(WORD);
    TYPE(DWORD);
    TYPE(BOOL);
    TYPE(LONG);
    TYPE(ULONG);
    TYPE(INT);
    TYPE(UINT);
    TYPE(SHORT);
    TYPE(USHORT);
    TYPE(CHAR);
    TYPE(LONGLONG);
    TYPE(ULONGLONG);
    TYPE(HRESULT);
    TYPE(REFERENCE_TIME);
    // These types follow the width of a pointer, as do the handles below, so two outputs can only
    // agree when both builds have the same pointer width.
    TYPE(DWORD_PTR);
    TYPE(UINT_PTR);
    TYPE(LONG_PTR);
    TYPE(ULONG_PTR);
    TYPE(SIZE_T);
    TYPE(LSTATUS);
    TYPE(DISPID);
    TYPE(LCID);
    SIZE(BSTR);
    SIZE(HANDLE);
    SIZE(HEVENT);
    SIZE(HSEMAPHORE);
    SIZE(HKEY);
    SIZE(HMODULE);
    // The width of an enum matters because enums are members of the records below, such as
    // PIN_INFO's dir and Quality's Type.
    SIZE(PIN_DIRECTION);
    SIZE(FILTER_STATE);
    SIZE(QualityMessageType);
}

// Each record prints its size and then its members' offsets. Both are needed: two swapped members
// of equal width leave the size unchanged, and a difference in the padding at the end leaves the
// offsets unchanged.
static void Records() {
    SIZE(GUID);
    OFFSET(GUID, Data1);
    OFFSET(GUID, Data2);
    OFFSET(GUID, Data3);
    OFFSET(GUID, Data4);

    // The pointers bring padding that depends on the build. With 8-byte pointers formattype ends
    // at 60 and pUnk starts at 64, and pbFormat starts at 80 after the 4 bytes of cbFormat at 72.
    // With 4-byte pointers there are no gaps and pUnk starts at 60.
    SIZE(AM_MEDIA_TYPE);
    OFFSET(AM_MEDIA_TYPE, majortype);
    OFFSET(AM_MEDIA_TYPE, subtype);
    OFFSET(AM_MEDIA_TYPE, bFixedSizeSamples);
    OFFSET(AM_MEDIA_TYPE, bTemporalCompression);
    OFFSET(AM_MEDIA_TYPE, lSampleSize);
    OFFSET(AM_MEDIA_TYPE, formattype);
    OFFSET(AM_MEDIA_TYPE, pUnk);
    OFFSET(AM_MEDIA_TYPE, cbFormat);
    OFFSET(AM_MEDIA_TYPE, pbFormat);

    SIZE(ALLOCATOR_PROPERTIES);
    OFFSET(ALLOCATOR_PROPERTIES, cBuffers);
    OFFSET(ALLOCATOR_PROPERTIES, cbBuffer);
    OFFSET(ALLOCATOR_PROPERTIES, cbAlign);
    OFFSET(ALLOCATOR_PROPERTIES, cbPrefix);

    SIZE(Quality);
    OFFSET(Quality, Type);
    OFFSET(Quality, Proportion);
    OFFSET(Quality, Late);
    OFFSET(Quality, TimeStamp);

    // The array is the last member, so only the size needs adjusting.
    WSIZE(PIN_INFO, MAX_PIN_NAME);
    OFFSET(PIN_INFO, pFilter);
    OFFSET(PIN_INFO, dir);
    OFFSET(PIN_INFO, achName);

    // Here the array comes first and pushes pGraph back. With a four-byte WCHAR its real offset of
    // 512 is printed as 512 - 256 = 256.
    WSIZE(FILTER_INFO, MAX_FILTER_NAME);
    OFFSET(FILTER_INFO, achName);
    WOFFSET(FILTER_INFO, pGraph, MAX_FILTER_NAME);

    SIZE(RECT);
    OFFSET(RECT, left);
    OFFSET(RECT, top);
    OFFSET(RECT, right);
    OFFSET(RECT, bottom);

    SIZE(BITMAPINFOHEADER);
    OFFSET(BITMAPINFOHEADER, biSize);
    OFFSET(BITMAPINFOHEADER, biWidth);
    OFFSET(BITMAPINFOHEADER, biHeight);
    OFFSET(BITMAPINFOHEADER, biPlanes);
    OFFSET(BITMAPINFOHEADER, biBitCount);
    OFFSET(BITMAPINFOHEADER, biCompression);
    OFFSET(BITMAPINFOHEADER, biSizeImage);
    OFFSET(BITMAPINFOHEADER, biXPelsPerMeter);
    OFFSET(BITMAPINFOHEADER, biYPelsPerMeter);
    OFFSET(BITMAPINFOHEADER, biClrUsed);
    OFFSET(BITMAPINFOHEADER, biClrImportant);

    SIZE(VIDEOINFOHEADER);
    OFFSET(VIDEOINFOHEADER, rcSource);
    OFFSET(VIDEOINFOHEADER, rcTarget);
    OFFSET(VIDEOINFOHEADER, dwBitRate);
    OFFSET(VIDEOINFOHEADER, dwBitErrorRate);
    OFFSET(VIDEOINFOHEADER, AvgTimePerFrame);
    OFFSET(VIDEOINFOHEADER, bmiHeader);

    // Extends VIDEOINFOHEADER between AvgTimePerFrame and bmiHeader, which moves bmiHeader from
    // offset 48 to 72. Code that reads a format block must therefore choose the record by its
    // format type. In the SDK dwControlFlags and dwReserved1 form a union and print the same
    // offset.
    SIZE(VIDEOINFOHEADER2);
    OFFSET(VIDEOINFOHEADER2, rcSource);
    OFFSET(VIDEOINFOHEADER2, rcTarget);
    OFFSET(VIDEOINFOHEADER2, dwBitRate);
    OFFSET(VIDEOINFOHEADER2, dwBitErrorRate);
    OFFSET(VIDEOINFOHEADER2, AvgTimePerFrame);
    OFFSET(VIDEOINFOHEADER2, dwInterlaceFlags);
    OFFSET(VIDEOINFOHEADER2, dwCopyProtectFlags);
    OFFSET(VIDEOINFOHEADER2, dwPictAspectRatioX);
    OFFSET(VIDEOINFOHEADER2, dwPictAspectRatioY);
    OFFSET(VIDEOINFOHEADER2, dwControlFlags);
    OFFSET(VIDEOINFOHEADER2, dwReserved1);
    OFFSET(VIDEOINFOHEADER2, dwReserved2);
    OFFSET(VIDEOINFOHEADER2, bmiHeader);

    // The SDK packs this record to 18 bytes. Natural alignment would round it up to 20 without
    // moving any member, so the size line is the only one that would reveal a lost packing
    // directive.
    SIZE(WAVEFORMATEX);
    OFFSET(WAVEFORMATEX, wFormatTag);
    OFFSET(WAVEFORMATEX, nChannels);
    OFFSET(WAVEFORMATEX, nSamplesPerSec);
    OFFSET(WAVEFORMATEX, nAvgBytesPerSec);
    OFFSET(WAVEFORMATEX, nBlockAlign);
    OFFSET(WAVEFORMATEX, wBitsPerSample);
    OFFSET(WAVEFORMATEX, cbSize);

    SIZE(REGPINTYPES);
    OFFSET(REGPINTYPES, clsMajorType);
    OFFSET(REGPINTYPES, clsMinorType);

    SIZE(REGFILTERPINS);
    OFFSET(REGFILTERPINS, strName);
    OFFSET(REGFILTERPINS, bRendered);
    OFFSET(REGFILTERPINS, bOutput);
    OFFSET(REGFILTERPINS, bZero);
    OFFSET(REGFILTERPINS, bMany);
    OFFSET(REGFILTERPINS, clsConnectsToFilter);
    OFFSET(REGFILTERPINS, strConnectsToPin);
    OFFSET(REGFILTERPINS, nMediaTypes);
    OFFSET(REGFILTERPINS, lpMediaType);

    // In the SDK the pairs cPins/rgPins and cPins2/rgPins2 share their storage, with dwVersion
    // telling which is in use, so each pair must print the same offsets.
    SIZE(REGFILTER2);
    OFFSET(REGFILTER2, dwVersion);
    OFFSET(REGFILTER2, dwMerit);
    OFFSET(REGFILTER2, cPins);
    OFFSET(REGFILTER2, rgPins);
    OFFSET(REGFILTER2, cPins2);
    OFFSET(REGFILTER2, rgPins2);
}

// COM callers find a method by its position in the table, not by name. A method declared out of
// order still compiles, but a caller built against the other declarations would then run the wrong
// function.
static void Slots() {
    // The SDK gives IUnknown a second, template QueryInterface, so the plain name is ambiguous.
    // The cast selects the virtual one, and the line is printed without SLOT, which has no room
    // for a cast.
    Print("slot", "IUnknown::QueryInterface",
          SlotOf(static_cast<HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**)>(
              &IUnknown::QueryInterface)));
    SLOT(IUnknown, AddRef);
    SLOT(IUnknown, Release);

    // An interface derived directly from IUnknown starts at slot 3, after the three methods above.
    SLOT(IClassFactory, CreateInstance);
    SLOT(IClassFactory, LockServer);

    // IPersist, IMediaFilter and IBaseFilter form one chain of inheritance, so their numbers run
    // on: GetClassID is 3, Stop to GetSyncSource are 4 to 9, and EnumPins to QueryVendorInfo are
    // 10 to 14.
    SLOT(IPersist, GetClassID);

    SLOT(IMediaFilter, Stop);
    SLOT(IMediaFilter, Pause);
    SLOT(IMediaFilter, Run);
    SLOT(IMediaFilter, GetState);
    SLOT(IMediaFilter, SetSyncSource);
    SLOT(IMediaFilter, GetSyncSource);

    SLOT(IBaseFilter, EnumPins);
    SLOT(IBaseFilter, FindPin);
    SLOT(IBaseFilter, QueryFilterInfo);
    SLOT(IBaseFilter, JoinFilterGraph);
    SLOT(IBaseFilter, QueryVendorInfo);

    SLOT(IReferenceClock, GetTime);
    SLOT(IReferenceClock, AdviseTime);
    SLOT(IReferenceClock, AdvisePeriodic);
    SLOT(IReferenceClock, Unadvise);

    SLOT(IEnumFilters, Next);
    SLOT(IEnumFilters, Skip);
    SLOT(IEnumFilters, Reset);
    SLOT(IEnumFilters, Clone);

    SLOT(IFilterGraph, AddFilter);
    SLOT(IFilterGraph, RemoveFilter);
    SLOT(IFilterGraph, EnumFilters);
    SLOT(IFilterGraph, FindFilterByName);
    SLOT(IFilterGraph, ConnectDirect);
    SLOT(IFilterGraph, Reconnect);
    SLOT(IFilterGraph, Disconnect);
    SLOT(IFilterGraph, SetDefaultSyncSource);

    SLOT(IMediaEventSink, Notify);

    SLOT(IPin, Connect);
    SLOT(IPin, ReceiveConnection);
    SLOT(IPin, Disconnect);
    SLOT(IPin, ConnectedTo);
    SLOT(IPin, ConnectionMediaType);
    SLOT(IPin, QueryPinInfo);
    SLOT(IPin, QueryDirection);
    SLOT(IPin, QueryId);
    SLOT(IPin, QueryAccept);
    SLOT(IPin, EnumMediaTypes);
    SLOT(IPin, QueryInternalConnections);
    SLOT(IPin, EndOfStream);
    SLOT(IPin, BeginFlush);
    SLOT(IPin, EndFlush);
    SLOT(IPin, NewSegment);

    SLOT(IEnumPins, Next);
    SLOT(IEnumPins, Skip);
    SLOT(IEnumPins, Reset);
    SLOT(IEnumPins, Clone);

    SLOT(IEnumMediaTypes, Next);
    SLOT(IEnumMediaTypes, Skip);
    SLOT(IEnumMediaTypes, Reset);
    SLOT(IEnumMediaTypes, Clone);

    SLOT(IMemInputPin, GetAllocator);
    SLOT(IMemInputPin, NotifyAllocator);
    SLOT(IMemInputPin, GetAllocatorRequirements);
    SLOT(IMemInputPin, Receive);
    SLOT(IMemInputPin, ReceiveMultiple);
    SLOT(IMemInputPin, ReceiveCanBlock);

    SLOT(IQualityControl, Notify);
    SLOT(IQualityControl, SetSink);

    SLOT(IAMovieSetup, Register);
    SLOT(IAMovieSetup, Unregister);

    SLOT(IMediaSample, GetPointer);
    SLOT(IMediaSample, GetSize);
    SLOT(IMediaSample, GetTime);
    SLOT(IMediaSample, SetTime);
    SLOT(IMediaSample, IsSyncPoint);
    SLOT(IMediaSample, SetSyncPoint);
    SLOT(IMediaSample, IsPreroll);
    SLOT(IMediaSample, SetPreroll);
    SLOT(IMediaSample, GetActualDataLength);
    SLOT(IMediaSample, SetActualDataLength);
    SLOT(IMediaSample, GetMediaType);
    SLOT(IMediaSample, SetMediaType);
    SLOT(IMediaSample, IsDiscontinuity);
    SLOT(IMediaSample, SetDiscontinuity);
    SLOT(IMediaSample, GetMediaTime);
    SLOT(IMediaSample, SetMediaTime);

    SLOT(IMemAllocator, SetProperties);
    SLOT(IMemAllocator, GetProperties);
    SLOT(IMemAllocator, Commit);
    SLOT(IMemAllocator, Decommit);
    SLOT(IMemAllocator, GetBuffer);
    SLOT(IMemAllocator, ReleaseBuffer);

    SLOT(IAsyncReader, RequestAllocator);
    SLOT(IAsyncReader, Request);
    SLOT(IAsyncReader, WaitForNext);
    SLOT(IAsyncReader, SyncReadAligned);
    SLOT(IAsyncReader, SyncRead);
    SLOT(IAsyncReader, Length);
    SLOT(IAsyncReader, BeginFlush);
    SLOT(IAsyncReader, EndFlush);

    SLOT(IMediaSeeking, GetCapabilities);
    SLOT(IMediaSeeking, CheckCapabilities);
    SLOT(IMediaSeeking, IsFormatSupported);
    SLOT(IMediaSeeking, QueryPreferredFormat);
    SLOT(IMediaSeeking, GetTimeFormat);
    SLOT(IMediaSeeking, IsUsingTimeFormat);
    SLOT(IMediaSeeking, SetTimeFormat);
    SLOT(IMediaSeeking, GetDuration);
    SLOT(IMediaSeeking, GetStopPosition);
    SLOT(IMediaSeeking, GetCurrentPosition);
    SLOT(IMediaSeeking, ConvertTimeFormat);
    SLOT(IMediaSeeking, SetPositions);
    SLOT(IMediaSeeking, GetPositions);
    SLOT(IMediaSeeking, GetAvailable);
    SLOT(IMediaSeeking, SetRate);
    SLOT(IMediaSeeking, GetRate);
    SLOT(IMediaSeeking, GetPreroll);

    SLOT(IDispatch, GetTypeInfoCount);
    SLOT(IDispatch, GetTypeInfo);
    SLOT(IDispatch, GetIDsOfNames);
    SLOT(IDispatch, Invoke);

    // Derives from IDispatch, whose four methods take slots 3 to 6, so its own begin at 7.
    SLOT(IAMMediaContent, get_AuthorName);
    SLOT(IAMMediaContent, get_Title);
    SLOT(IAMMediaContent, get_Rating);
    SLOT(IAMMediaContent, get_Description);
    SLOT(IAMMediaContent, get_Copyright);
    SLOT(IAMMediaContent, get_BaseURL);
    SLOT(IAMMediaContent, get_LogoURL);
    SLOT(IAMMediaContent, get_LogoIconURL);
    SLOT(IAMMediaContent, get_WatermarkURL);
    SLOT(IAMMediaContent, get_MoreInfoURL);
    SLOT(IAMMediaContent, get_MoreInfoBannerImage);
    SLOT(IAMMediaContent, get_MoreInfoBannerURL);
    SLOT(IAMMediaContent, get_MoreInfoText);

    SLOT(IFilterMapper, RegisterFilter);
    SLOT(IFilterMapper, RegisterFilterInstance);
    SLOT(IFilterMapper, RegisterPin);
    SLOT(IFilterMapper, RegisterPinType);
    SLOT(IFilterMapper, UnregisterFilter);
    SLOT(IFilterMapper, UnregisterFilterInstance);
    SLOT(IFilterMapper, UnregisterPin);
    SLOT(IFilterMapper, EnumMatchingFilters);

    // Not an extension of IFilterMapper: it starts again at slot 3 and orders the shared names
    // differently. UnregisterFilter is slot 7 in IFilterMapper and slot 4 here, so a pointer to
    // one must not be used as the other.
    SLOT(IFilterMapper2, CreateCategory);
    SLOT(IFilterMapper2, UnregisterFilter);
    SLOT(IFilterMapper2, RegisterFilter);
    SLOT(IFilterMapper2, EnumMatchingFilters);
}

static void Codes() {
    CODE(S_OK);
    CODE(S_FALSE);
    CODE(E_NOTIMPL);
    CODE(E_NOINTERFACE);
    CODE(E_POINTER);
    CODE(E_ABORT);
    CODE(E_FAIL);
    CODE(E_UNEXPECTED);
    CODE(E_OUTOFMEMORY);
    CODE(E_INVALIDARG);
    CODE(CLASS_E_NOAGGREGATION);
    CODE(CLASS_E_CLASSNOTAVAILABLE);
    CODE(CO_E_CLASSSTRING);
    CODE(REGDB_E_CLASSNOTREG);
    CODE(VFW_S_NO_MORE_ITEMS);
    CODE(VFW_S_NO_STOP_TIME);
    CODE(VFW_E_INVALIDMEDIATYPE);
    CODE(VFW_E_ENUM_OUT_OF_SYNC);
    CODE(VFW_E_ALREADY_CONNECTED);
    CODE(VFW_E_NO_ACCEPTABLE_TYPES);
    CODE(VFW_E_INVALID_DIRECTION);
    CODE(VFW_E_NOT_CONNECTED);
    CODE(VFW_E_NO_ALLOCATOR);
    CODE(VFW_E_BUFFER_OVERFLOW);
    CODE(VFW_E_BADALIGN);
    CODE(VFW_E_ALREADY_COMMITTED);
    CODE(VFW_E_BUFFERS_OUTSTANDING);
    CODE(VFW_E_NOT_COMMITTED);
    CODE(VFW_E_SIZENOTSET);
    CODE(VFW_E_NO_CLOCK);
    CODE(VFW_E_NOT_FOUND);
    CODE(VFW_E_NOT_STOPPED);
    CODE(VFW_E_TYPE_NOT_ACCEPTED);
    CODE(VFW_E_WRONG_STATE);
    CODE(VFW_E_SAMPLE_TIME_NOT_SET);
    CODE(VFW_E_MEDIA_TIME_NOT_SET);
    // These two lines test the macro as well as the constants. Error 2 becomes 0x80070002, while
    // ERROR_SUCCESS must stay 0 and not turn into a failure with code 0.
    CODE(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    CODE(HRESULT_FROM_WIN32(ERROR_SUCCESS));
}

static void Values() {
    VALUE(TRUE);
    VALUE(FALSE);
    VALUE(INFINITE);
    VALUE(MAX_PIN_NAME);
    VALUE(MAX_FILTER_NAME);
    VALUE(MAX_PATH);
    VALUE(PINDIR_INPUT);
    VALUE(PINDIR_OUTPUT);
    VALUE(State_Stopped);
    VALUE(State_Paused);
    VALUE(State_Running);
    VALUE(Famine);
    VALUE(Flood);
    // Priority levels are signed, 0, -1 and -2 here, and must print as such.
    VALUE(THREAD_PRIORITY_NORMAL);
    VALUE(THREAD_PRIORITY_BELOW_NORMAL);
    VALUE(THREAD_PRIORITY_LOWEST);
    VALUE(EC_LENGTH_CHANGED);
    VALUE(MERIT_PREFERRED);
    VALUE(MERIT_NORMAL);
    VALUE(MERIT_UNLIKELY);
    VALUE(MERIT_DO_NOT_USE);
    VALUE(AM_SEEKING_CanSeekAbsolute);
    VALUE(AM_SEEKING_CanSeekForwards);
    VALUE(AM_SEEKING_CanSeekBackwards);
    VALUE(AM_SEEKING_CanGetCurrentPos);
    VALUE(AM_SEEKING_CanGetStopPos);
    VALUE(AM_SEEKING_CanGetDuration);
    VALUE(AM_SEEKING_CanPlayBackwards);
    VALUE(AM_SEEKING_CanDoSegments);
    VALUE(AM_SEEKING_Source);
    // The four positioning modes are the numbers 0 to 3 in the two low bits, not separate flags,
    // and are read through AM_SEEKING_PositioningBitsMask. The flags after the mask are combined
    // with them.
    VALUE(AM_SEEKING_NoPositioning);
    VALUE(AM_SEEKING_AbsolutePositioning);
    VALUE(AM_SEEKING_RelativePositioning);
    VALUE(AM_SEEKING_IncrementalPositioning);
    VALUE(AM_SEEKING_PositioningBitsMask);
    VALUE(AM_SEEKING_SeekToKeyFrame);
    VALUE(AM_SEEKING_ReturnTime);
    VALUE(AM_SEEKING_Segment);
    VALUE(AM_SEEKING_NoFlush);
    VALUE(DLL_PROCESS_DETACH);
    VALUE(DLL_PROCESS_ATTACH);
    VALUE(DLL_THREAD_ATTACH);
    VALUE(DLL_THREAD_DETACH);
    VALUE(ERROR_SUCCESS);
    VALUE(ERROR_FILE_NOT_FOUND);
    VALUE(ERROR_PATH_NOT_FOUND);
    VALUE(ERROR_ACCESS_DENIED);
    VALUE(ERROR_INVALID_HANDLE);
    VALUE(ERROR_OUTOFMEMORY);
    VALUE(ERROR_INVALID_PARAMETER);
    VALUE(ERROR_INSUFFICIENT_BUFFER);
    VALUE(ERROR_MORE_DATA);
    VALUE(ERROR_NO_MORE_ITEMS);
    VALUE(ERROR_KEY_DELETED);
    VALUE(FACILITY_WIN32);
    VALUE(REG_NONE);
    VALUE(REG_SZ);
    VALUE(REG_EXPAND_SZ);
    VALUE(REG_BINARY);
    VALUE(REG_DWORD);
    VALUE(REG_OPTION_NON_VOLATILE);
    VALUE(REG_CREATED_NEW_KEY);
    VALUE(REG_OPENED_EXISTING_KEY);
    VALUE(KEY_QUERY_VALUE);
    VALUE(KEY_SET_VALUE);
    VALUE(KEY_CREATE_SUB_KEY);
    VALUE(KEY_ENUMERATE_SUB_KEYS);
    // KEY_READ, KEY_WRITE and KEY_ALL_ACCESS are combinations of rights. They are printed
    // themselves because equal single rights do not prove equal combinations.
    VALUE(KEY_READ);
    VALUE(KEY_WRITE);
    VALUE(KEY_ALL_ACCESS);
    VALUE(INVALID_FILE_ATTRIBUTES);
    VALUE(FILE_ATTRIBUTE_DIRECTORY);
    VALUE(FILE_ATTRIBUTE_NORMAL);
    VALUE(CLSCTX_INPROC_SERVER);
    VALUE(CLSCTX_ALL);
    // The key is a pointer, which VALUE's static_cast does not accept. The SDK sign-extends its
    // 32-bit value, and the signed intptr_t keeps that, so 32-bit and 64-bit builds both print
    // -2147483648.
    Print("value", "HKEY_CLASSES_ROOT",
          static_cast<long long>(reinterpret_cast<intptr_t>(HKEY_CLASSES_ROOT)));
}

// Interfaces, classes and formats are matched by all 16 bytes, so one wrong digit makes a
// QueryInterface or a media type comparison fail without any compile error.
static void Identifiers() {
    ID(GUID_NULL);
    ID(IID_IUnknown);
    ID(IID_IClassFactory);
    ID(IID_IPersist);
    ID(IID_IMediaSample);
    ID(IID_IMemAllocator);
    ID(IID_IAsyncReader);
    ID(IID_IPin);
    ID(IID_IEnumPins);
    ID(IID_IEnumFilters);
    ID(IID_IBaseFilter);
    ID(IID_IReferenceClock);
    ID(IID_IMediaFilter);
    ID(IID_IMemInputPin);
    ID(IID_IFilterGraph);
    ID(IID_IMediaEventSink);
    ID(IID_IQualityControl);
    ID(IID_IEnumMediaTypes);
    ID(IID_IMediaSeeking);
    ID(IID_IAMovieSetup);
    ID(IID_IPropertyBag);
    ID(IID_IPropertyBag2);
    ID(IID_IDispatch);
    ID(IID_IAMMediaContent);
    ID(IID_IFilterMapper);
    ID(IID_IFilterMapper2);
    ID(CLSID_FilterMapper);
    ID(CLSID_FilterMapper2);
    ID(CLSID_LegacyAmFilterCategory);
    ID(CLSID_AsyncReader);
    ID(MEDIATYPE_Video);
    ID(MEDIATYPE_Audio);
    ID(MEDIATYPE_Text);
    ID(MEDIATYPE_ScriptCommand);
    ID(MEDIATYPE_Stream);
    ID(MEDIASUBTYPE_NULL);
    ID(FORMAT_VideoInfo);
    ID(FORMAT_WaveFormatEx);
    ID(FORMAT_VideoInfo2);
    ID(TIME_FORMAT_NONE);
    ID(TIME_FORMAT_FRAME);
    ID(TIME_FORMAT_MEDIA_TIME);
}

// The order of the calls is part of the output format, since the comparison goes line by line. The
// exit code is 0 whatever was printed; a mismatch only appears when two outputs are compared.
int main() {
    BaseTypes();
    Records();
    Slots();
    Codes();
    Values();
    Identifiers();
    return 0;
}

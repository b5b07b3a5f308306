// AAC splitting and the AC-3 swap with arbitrary format blocks, and the audio types that pass
// unchanged, through an audio pin's own delivery thread. Where the output is fixed by the input
// alone (AC-3 swapped in pairs, other audio as stored) every sample must be the expected bytes of
// a queued packet, in queue order (a flush may drop some); AAC units must come from the packet
// bytes; and the stream must end when told to.
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/PinFixture.h"
#include "fuzz/support/PinTypes.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/splitter/StreamMediaTypes.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace {

using rmfuzz::AudioChoice;
using rmfuzz::Bytes;

GUID AudioSubtype(AudioChoice choice) {
    switch (choice) {
        case AudioChoice::Ac3Tag:
            return WaveFormatTagSubtype(kAc3FormatTag);
        case AudioChoice::RaacFourCC:
            return FourCCSubtype(RealVideoFourCC("RAAC"));
        case AudioChoice::RacpFourCC:
            return FourCCSubtype(RealVideoFourCC("RACP"));
        case AudioChoice::RawAacTag:
            return WaveFormatTagSubtype(kRawAacFormatTag);
        case AudioChoice::DnetFourCC:
            return FourCCSubtype(RealVideoFourCC("DNET"));
        case AudioChoice::CookFourCC:
            break;
    }
    return FourCCSubtype(RealVideoFourCC("COOK"));
}

bool IsAac(AudioChoice choice) {
    return choice == AudioChoice::RaacFourCC || choice == AudioChoice::RacpFourCC ||
           choice == AudioChoice::RawAacTag;
}

// The samples a pin may deliver, in queue order, and a check that each one delivered is next
// among them (earlier ones may have gone in a flush). Called from two threads.
class ExpectedSamples {
public:
    void Add(Bytes bytes) {
        std::lock_guard<std::mutex> lock(Mutex);
        Pending.push_back(std::move(bytes));
    }
    void Check(const BYTE* data, LONG length) {
        std::lock_guard<std::mutex> lock(Mutex);
        while (!Pending.empty()) {
            const Bytes& next = Pending.front();
            const bool same = next.size() == static_cast<size_t>(length) &&
                              std::memcmp(next.data(), data, next.size()) == 0;
            Pending.pop_front();
            if (same) {
                return;
            }
        }
        FUZZ_CHECK(!"a sample that no queued packet explains");
    }

private:
    std::mutex Mutex;
    std::deque<Bytes> Pending;
};

CMediaType AudioType(AudioChoice choice, const rmfuzz::PinScript& script) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    const GUID subtype = AudioSubtype(choice);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(1 + (script.TypeChoice >> 4) * 256u);
    if (!script.Format.empty()) {
        std::memcpy(mt.AllocFormatBuffer(static_cast<ULONG>(script.Format.size())),
                    script.Format.data(), script.Format.size());
    }
    return mt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const rmfuzz::PinScript script = rmfuzz::PinScript::Decode(data, size);
    const auto choice = static_cast<AudioChoice>(script.TypeChoice % rmfuzz::kAudioChoices);
    ExpectedSamples expected;
    std::atomic<size_t> largestPayload{0};  // written here, read on the delivery thread
    const bool aac = IsAac(choice);
    const auto onSample = [&](const SinkEvent&, const BYTE* bytes, LONG length) {
        FUZZ_CHECK(bytes != nullptr && length > 0);
        if (aac) {
            // A unit is a piece of its packet after the header field and one size.
            FUZZ_CHECK(static_cast<size_t>(length) + 4 <= largestPayload);
        } else {
            expected.Check(bytes, length);
        }
    };
    rmfuzz::PinFixture fixture(AudioType(choice, script), onSample);
    FUZZ_CHECK(fixture.Ready());
    const auto onQueued = [&](const Packet& packet) {
        largestPayload = std::max(largestPayload.load(), packet.size());
        if (aac || packet.empty()) {
            return;  // empty packets make no sample
        }
        Bytes bytes(packet.begin(), packet.end());
        if (choice == AudioChoice::Ac3Tag) {
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                std::swap(bytes[i], bytes[i + 1]);
            }
        }
        expected.Add(std::move(bytes));
    };
    if (rmfuzz::PlaySteps(fixture, script.Steps, onQueued) && fixture.QueueEndOfStream() == S_OK) {
        FUZZ_CHECK(fixture.WaitForEndOfStream());
    }
    return 0;
}

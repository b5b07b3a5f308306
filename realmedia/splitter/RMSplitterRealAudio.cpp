// CRMSplitter for a RealAudio file: one audio pin with the types of a RealMedia stream of the same
// codec, fed with the file's frames in file order, each timed by its byte position.
#include "realmedia/splitter/RMSplitter.h"
#include "realmedia/splitter/RealMediaSplitterOutputPin.h"
#include "realmedia/splitter/StreamMediaTypes.h"

#include <new>

HRESULT CRMSplitter::CreateRealAudioPins(IAsyncReader* reader) {
    HRESULT hr = E_FAIL;
    std::unique_ptr<CRAFile> file(new (std::nothrow) CRAFile(reader, hr));
    if (!file) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    AudioFile = std::move(file);
    const RMStreamHeader& stream = AudioFile->Stream;
    const std::vector<CMediaType> types = BuildStreamMediaTypes(stream);
    const std::wstring name = OutputPinName(stream.StreamNumber, stream.StreamName);
    hr = S_OK;
    std::unique_ptr<CRealMediaSplitterOutputPin> pin;
    if (!types.empty()) {
        pin.reset(new (std::nothrow)
                      CRealMediaSplitterOutputPin(types, name.c_str(), this, FilterLock(), &hr));
    }
    if (!pin || FAILED(hr) || FAILED(AddOutputPin(stream.StreamNumber, std::move(pin)))) {
        return E_FAIL;
    }
    const REFERENCE_TIME duration = AudioFile->Duration();
    CurrentPosition = 0;
    PendingStart = 0;
    Duration = duration;
    SegmentStop = duration;
    PendingStop = duration;
    return S_OK;
}

void CRMSplitter::RunRealAudio() {
    const RADataInfo& data = AudioFile->Data;
    const LONGLONG frame = data.FrameSize;
    const LONGLONG block = LONGLONG{data.BlockFrames} * frame;
    HRESULT hr = S_OK;
    AudioFile->Seek(data.Start + AudioResume);
    for (LONGLONG offset = AudioResume; data.Length - offset >= frame; offset += frame) {
        if (FAILED(hr) || CheckRequest(nullptr)) {
            break;
        }
        std::unique_ptr<Packet> packet(new (std::nothrow) Packet);
        if (!packet) {
            break;
        }
        try {
            packet->resize(static_cast<size_t>(frame));
        } catch (const std::bad_alloc&) {
            break;
        }
        // A read that fails (the source became shorter, or cannot be read) ends the data here.
        if (AudioFile->ReadBytes(packet->data(), frame) != S_OK) {
            break;
        }
        packet->Track = AudioFile->Stream.StreamNumber;
        // A decoder takes an interleaving block apart whole: a run starts at the first frame of
        // one, and only that frame is a place to start from.
        packet->SyncPoint = offset % block == 0 ? TRUE : FALSE;
        packet->Discontinuity = FALSE;
        packet->StartTime = AudioFile->TimeAt(offset);
        packet->StopTime = AudioFile->TimeAt(offset + frame);
        hr = RoutePacket(std::move(packet));
    }
}

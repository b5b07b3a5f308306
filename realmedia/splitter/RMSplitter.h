// The RealMedia splitter filter: opens a RealMedia file through the input pin's IAsyncReader,
// makes one output pin per describable stream and per embedded subtitle track, builds a seek
// index when the file has none, and demultiplexes data packets to the pins in file order, the
// subtitle tracks first in every run. Players read the file's content description (title,
// author, rights notice, comment) through IAMMediaContent. Created by the class factory through
// CreateInstance; a COM object that deletes itself at its last release.
#pragma once

#include "realmedia/container/RAFile.h"
#include "realmedia/container/RMFile.h"
#include "splitter/BaseSplitter.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class CRMSplitter : public CBaseSplitter, public IAMMediaContent {
public:
    // The class factory's creation function: null when `phr` is null or the object cannot be
    // allocated (then *phr is E_OUTOFMEMORY); otherwise the new filter with no reference taken,
    // and *phr as its construction left it.
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    CRMSplitter(LPUNKNOWN pUnk, HRESULT* phr);
    // Ends the streaming thread before the container it reads goes.
    ~CRMSplitter() override;

    DECLARE_IUNKNOWN
    // IAMMediaContent first, then the splitter framework's interfaces.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IDispatch: no type information and nothing to invoke by name.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

    // IAMMediaContent. Title, author, copyright and description are the content description's
    // title, author, rights notice and comment, as FileTextToWide shows them, in a new BSTR the
    // caller frees; VFW_E_NOT_FOUND (and a null BSTR) for a field that is missing or empty, or
    // while no source is connected. The file says nothing about the others: E_NOTIMPL. Every
    // getter clears its out pointer first; a null one is E_POINTER.
    STDMETHODIMP get_AuthorName(BSTR* pbstrAuthorName) override;
    STDMETHODIMP get_Title(BSTR* pbstrTitle) override;
    STDMETHODIMP get_Rating(BSTR* pbstrRating) override;
    STDMETHODIMP get_Description(BSTR* pbstrDescription) override;
    STDMETHODIMP get_Copyright(BSTR* pbstrCopyright) override;
    STDMETHODIMP get_BaseURL(BSTR* pbstrBaseURL) override;
    STDMETHODIMP get_LogoURL(BSTR* pbstrLogoURL) override;
    STDMETHODIMP get_LogoIconURL(BSTR* pbstrLogoURL) override;
    STDMETHODIMP get_WatermarkURL(BSTR* pbstrWatermarkURL) override;
    STDMETHODIMP get_MoreInfoURL(BSTR* pbstrMoreInfoURL) override;
    STDMETHODIMP get_MoreInfoBannerImage(BSTR* pbstrMoreInfoBannerImage) override;
    STDMETHODIMP get_MoreInfoBannerURL(BSTR* pbstrMoreInfoBannerURL) override;
    STDMETHODIMP get_MoreInfoText(BSTR* pbstrMoreInfoText) override;

    // Checks the ".RMF" signature, opens the container (replacing the previous one) and creates
    // the pins; E_FAIL when the source is not RealMedia or no pin could be made.
    HRESULT CreateOutputPins(IAsyncReader* reader) override;
    // Builds an index from the data when the file has none (a CommandExit meanwhile discards it).
    // False only without an open container.
    bool InitDemux() override;
    // Positions the next run at the latest index entry at or before `rt`.
    void SeekDemux(REFERENCE_TIME rt) override;
    // Routes the subtitle tracks, then the data packets from the position SeekDemux chose, until
    // the data ends, routing fails or a command is pending. Always true.
    bool RunDemux() override;

    // The most output pins one file gets: streams first, in file order, then subtitle tracks.
    // Every pin runs a delivery thread that polls its queue every millisecond, and a few
    // kilobytes of stream headers or subtitle entries could otherwise ask for thousands of them;
    // real files have a handful.
    static constexpr size_t MaxOutputPins = 64;

    // The open container, or null. Not owned by the caller; valid until the next connection.
    const CRMFile* Container() const { return File.get(); }

    // The open RealAudio file (".ra" 0xFD), or null; at most one of it and Container() is open.
    // Not owned by the caller; valid until the next connection.
    const CRAFile* AudioContainer() const { return AudioFile.get(); }

protected:
    std::unique_ptr<CRMFile> File;
    std::optional<size_t> CurrentChunk;  // index into File->DataChunks
    DWORD ChunkPacketIndex = 0;
    LONGLONG ResumePos = 0;  // 0: the chunk's first packet

private:
    // One content description field for IAMMediaContent, read under FilterLock: the container
    // is replaced while a source connects.
    HRESULT ContentField(std::string RMContentDescription::*field, BSTR* out);
    void CreateStreamPins();
    void CreateSubtitlePins();
    void ScanIndex();
    // A pending CommandExit sets ScanAborted (and stays pending); any other command is answered
    // at once.
    void PollScanCommand();
    HRESULT RouteSubtitleTracks();
    HRESULT RouteDataPackets(HRESULT hr);

    // A RealAudio file gets one audio pin, fed with its frames in file order, instead of the
    // RealMedia demultiplexing above (RMSplitterRealAudio.cpp): CreateOutputPins and the
    // demultiplexing operations turn to these when its signature starts the source.
    HRESULT CreateRealAudioPins(IAsyncReader* reader);
    void RunRealAudio();
    std::unique_ptr<CRAFile> AudioFile;
    LONGLONG AudioResume = 0;  // offset into the data where the next run starts
};

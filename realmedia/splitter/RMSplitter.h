// The RealMedia splitter filter: opens a RealMedia file through the input pin's IAsyncReader,
// makes one output pin per describable stream and per embedded subtitle track, builds a seek
// index beside playback when the file has none (CIndexScan; until it is complete, a seek finds
// its place by a search of the data, RMSeekSearch), and demultiplexes data packets to the pins
// in file order, the subtitle tracks first in every run. Players read the file's content
// description (title, author, rights notice, comment) through IAMMediaContent. Created by the class
// factory through CreateInstance; a COM object that deletes itself at its last release.
#pragma once

#include "realmedia/container/RAFile.h"
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMSeekSearch.h"
#include "realmedia/splitter/DemuxStart.h"
#include "realmedia/splitter/IndexScan.h"
#include "splitter/BaseSplitter.h"

#include <cstddef>
#include <functional>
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
    // Ends the streaming thread and the index scan before the container they read goes.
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
    // title, author, rights notice and comment, as FileTextToWide (FileText.h) reads them, in a new
    // BSTR the caller frees; VFW_E_NOT_FOUND (and a null BSTR) for a field that is missing or
    // empty, or while no source is connected. The file says nothing about the others: E_NOTIMPL.
    // Every getter clears its out pointer first; a null one is E_POINTER.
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

    // Checks the ".RMF" signature, opens the container (replacing the previous one, whose index
    // scan ends first) and creates the pins; E_FAIL when the source is not RealMedia or no pin
    // could be made. A file without an index gets its scan, which begins with the first run.
    HRESULT CreateOutputPins(IAsyncReader* reader) override;
    // Stopped, it ends the index scan first: the source it reads is going.
    HRESULT DeleteOutputPins() override;
    // False only without an open container.
    bool InitDemux() override;
    // Notes `rt` as the start of the next run, which finds its place (FindRunStart) before it
    // reads: the seek that called for it returns at once.
    void SeekDemux(REFERENCE_TIME rt) override;
    // Begins the index scan, if the file needs one, with the first run; it reads only while this
    // thread does not need the source (SourceTurn). Finds the run's start (when a command comes
    // first, nothing is routed), the source yielded to the scan while the run waits for it; then
    // routes the subtitle tracks, then the data packets from there, each chunk read to where its
    // packets end whatever its count says, until the data ends, routing fails or a command is
    // pending. Always true.
    bool RunDemux() override;

    // Waits until the index scan of this connection has ended, at most `timeoutMs`; true at
    // once when there is none (the file has an index). For hosts and tests that want the whole
    // index and the final duration.
    [[nodiscard]] bool WaitForIndexScan(DWORD timeoutMs);

    // The most output pins one file gets: streams first, in file order, then subtitle tracks.
    // Every pin runs a delivery thread of its own, and a few kilobytes of stream headers or
    // subtitle entries could otherwise ask for thousands of them; real files have a handful.
    static constexpr size_t MaxOutputPins = 64;

    // The open container, or null. Not owned by the caller; valid until the next connection.
    // Its IndexEntries grow while an index scan runs: read them after WaitForIndexScan.
    const CRMFile* Container() const { return File.get(); }

    // The open RealAudio file (".ra" 0xFD), or null; at most one of it and Container() is open.
    // Not owned by the caller; valid until the next connection.
    const CRAFile* AudioContainer() const { return AudioFile.get(); }

protected:
    // Which answer placed a run: the file's index, the entries the scan had found, a search of
    // the data, or the scan waited for.
    enum class RunStartFrom { FileIndex, ScanEntries, Search, ScanWait };

    // Streaming thread: a search of the data for the start of a run to `rt` (SearchRMSeekPoint
    // through the container's reader, ended by a pending command).
    [[nodiscard]] virtual RMSeekResult SearchData(REFERENCE_TIME rt);
    // Streaming thread: the run's start has been found. Does nothing here; lets a test see how.
    virtual void RunStartFound(RunStartFrom /*from*/) {}
    // Streaming thread, no lock held: about to block until the index scan decides the run's
    // start. Does nothing here; lets a test move the scan on in that window.
    virtual void WaitingForIndex() {}
    // Stopped, under FilterLock: the index scan has been told to end and is about to be joined.
    // Does nothing here; lets a test release a held read in that window.
    virtual void EndingIndexScan() {}
    // Empty here. Copied into each index scan as its WaitingForTurn: called on the scan thread,
    // no lock held, when the scan found the source claimed and is about to sleep until its turn.
    // A function rather than a virtual: the scan may call it while the filter is destroyed. Set
    // it before the source is connected.
    std::function<void()> ScanWaitingForTurn;

    std::unique_ptr<CRMFile> File;
    std::unique_ptr<CIndexScan> Scan;    // files without an index; before File in destruction
    std::optional<size_t> CurrentChunk;  // index into File->DataChunks
    LONGLONG ResumePos = 0;              // 0: the chunk's first packet
    // Streaming thread: the start of the next run, as SeekDemux was given it.
    REFERENCE_TIME RunTarget = 0;

private:
    // One content description field for IAMMediaContent, read under FilterLock: the container
    // is replaced while a source connects.
    HRESULT ContentField(std::string RMContentDescription::*field, BSTR* out);
    void CreateStreamPins();
    void CreateSubtitlePins();
    // On the scan thread.
    void IndexScanFinished(DWORD largestMs);
    // Ends the scan of a disconnected source; its entries so far stay, and none begins again.
    void EndIndexScan();
    // Positions the run at its start; false when a command came first.
    bool PlaceRun();
    // Where the run to `rt` starts, asked in this order: the file's own index; the entries the
    // scan has found, when they decide it; a search of the data; the scan, waited for. None when
    // a command came first.
    std::optional<DemuxStart> FindRunStart(REFERENCE_TIME rt);
    // How long AwaitScan waits: passing a time decides the run's start only where the times rise.
    enum class ScanWaitUntil { PassesTime, Ends };
    // Until the scan has passed `rt`, or until it has ended; then where its entries put the run.
    std::optional<DemuxStart> AwaitScan(REFERENCE_TIME rt, ScanWaitUntil until);
    HRESULT RouteSubtitleTracks();
    // The data packets from the run's start on, in file order, as the packet cursor finds them;
    // after bytes it skipped, the next packet of every pin is marked discontinuous.
    HRESULT RouteDataPackets(HRESULT hr);
    HRESULT RouteDataPacket(RMMediaPacket& record);

    // A RealAudio file gets one audio pin, fed with its frames in file order, instead of the
    // RealMedia demultiplexing above (RMSplitterRealAudio.cpp): CreateOutputPins and the
    // demultiplexing operations turn to these when its signature starts the source.
    HRESULT CreateRealAudioPins(IAsyncReader* reader);
    void RunRealAudio();
    std::unique_ptr<CRAFile> AudioFile;
    LONGLONG AudioResume = 0;  // offset into the data where the next run starts
};

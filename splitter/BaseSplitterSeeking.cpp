// CBaseSplitter's IMediaSeeking and the seek it carries out once for all who relay it.
#include "splitter/BaseSplitter.h"

#include <algorithm>

namespace {
// Positions are combined as 64-bit sums that wrap rather than overflow.
LONGLONG WrapAdd(LONGLONG a, LONGLONG b) {
    // The sum is made on unsigned values because signed overflow is undefined behaviour in C++.
    return static_cast<LONGLONG>(static_cast<ULONGLONG>(a) + static_cast<ULONGLONG>(b));
}

// Strips modifier bits such as AM_SEEKING_SeekToKeyFrame, which would otherwise keep a mode from
// matching its case label.
DWORD Positioning(DWORD flags) {
    return flags & AM_SEEKING_PositioningBitsMask;
}
}  // namespace

// The caller serves only as an identity: its address is compared with those in LastSeekers and
// never dereferenced.
HRESULT CBaseSplitter::ApplyPositions(const void* caller, LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                      LONGLONG* pStop, DWORD dwStopFlags) {
    // Held to the end, across the flush and CallWorker, so requests from several renderers are
    // judged one after another. The worker must therefore not wait for this lock before it replies
    // to CommandSeek.
    CAutoLock lock(FilterLock());
    if ((!pCurrent && !pStop) || (Positioning(dwCurrentFlags) == AM_SEEKING_NoPositioning &&
                                  Positioning(dwStopFlags) == AM_SEEKING_NoPositioning)) {
        return S_OK;
    }
    const REFERENCE_TIME position = CurrentPosition;
    const REFERENCE_TIME segmentStop = SegmentStop;
    REFERENCE_TIME current = position;
    REFERENCE_TIME stop = segmentStop;
    if (pCurrent) {
        switch (Positioning(dwCurrentFlags)) {
            case AM_SEEKING_AbsolutePositioning:
                current = *pCurrent;
                break;
            case AM_SEEKING_RelativePositioning:
            case AM_SEEKING_IncrementalPositioning:
                // For the start, incremental means the same as relative: at position 50, a value
                // of 20 gives 70.
                current = WrapAdd(position, *pCurrent);
                break;
            default:
                break;
        }
    }
    if (pStop) {
        switch (Positioning(dwStopFlags)) {
            case AM_SEEKING_AbsolutePositioning:
                stop = *pStop;
                break;
            case AM_SEEKING_RelativePositioning:
                stop = WrapAdd(segmentStop, *pStop);
                break;
            case AM_SEEKING_IncrementalPositioning:
                // Counts from the new start, so the start has to be resolved first. With a new
                // start of 300 and an old stop of 1000, a value of 50 gives 350 here but 1050 in
                // the relative case.
                stop = WrapAdd(current, *pStop);
                break;
            default:
                break;
        }
    }
    // The caller is not recorded on this path, and the last seek stays as it was.
    if (current == position && stop == segmentStop) {
        return S_OK;
    }
    // The graph relays one seek through every renderer: a caller that has not yet asked for the
    // seek last carried out is only recorded. The same caller asking again seeks again.
    if (current == LastSeekStart && stop == LastSeekStop &&
        std::find(LastSeekers.begin(), LastSeekers.end(), caller) == LastSeekers.end()) {
        LastSeekers.push_back(caller);
        return S_OK;
    }
    // A new seek restarts the list. Say A seeks to 500 and playback then moves on: B asking for
    // 500 with the same stop is only added, while A asking again seeks again and leaves the list
    // holding A alone.
    LastSeekStart = current;
    LastSeekStop = stop;
    LastSeekers.assign(1, caller);
    CurrentPosition = current;
    PendingStart = current;
    PendingStop = stop;
    if (ThreadExists()) {
        // The flush comes before the command because a worker waiting in EnqueuePacket for room in
        // a full queue is released by it and can then take the command. It ends only after the
        // reply, so packets from the old position are refused until then.
        BeginFlushOutputs();
        CallWorker(CommandSeek);  // returns once the demultiplexer is repositioned
        EndFlushOutputs();
    }
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) {
        return E_POINTER;
    }
    *pCapabilities = SeekingCapabilities;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) {
        return E_POINTER;
    }
    const DWORD asked = *pCapabilities;
    if (asked == 0 || asked == SeekingCapabilities) {
        return S_OK;
    }
    return (asked & SeekingCapabilities) == 0 ? E_FAIL : S_FALSE;
}

STDMETHODIMP CBaseSplitter::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat) {
        return E_POINTER;
    }
    return IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseSplitter::QueryPreferredFormat(GUID* pFormat) {
    return GetTimeFormat(pFormat);
}

STDMETHODIMP CBaseSplitter::GetTimeFormat(GUID* pFormat) {
    if (!pFormat) {
        return E_POINTER;
    }
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::IsUsingTimeFormat(const GUID* pFormat) {
    return IsFormatSupported(pFormat);
}

STDMETHODIMP CBaseSplitter::SetTimeFormat(const GUID* pFormat) {
    // Compares with S_OK because S_FALSE, the answer for another format, is also a success code. A
    // null pointer ends as E_INVALIDARG here, not E_POINTER.
    return IsFormatSupported(pFormat) == S_OK ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CBaseSplitter::GetDuration(LONGLONG* pDuration) {
    if (!pDuration) {
        return E_POINTER;
    }
    *pDuration = Duration;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetStopPosition(LONGLONG* pStop) {
    // Answers with the duration; the stop of the current segment comes from GetPositions.
    return GetDuration(pStop);
}

STDMETHODIMP CBaseSplitter::GetCurrentPosition(LONGLONG*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBaseSplitter::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBaseSplitter::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                         DWORD dwStopFlags) {
    // The filter counts as one more caller beside its pins. The cast fixes which base address
    // stands for it, so repeated calls are recognised as the same caller.
    return ApplyPositions(static_cast<CBaseFilter*>(this), pCurrent, dwCurrentFlags, pStop,
                          dwStopFlags);
}

STDMETHODIMP CBaseSplitter::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    if (pCurrent) {
        *pCurrent = CurrentPosition;
    }
    if (pStop) {
        *pStop = SegmentStop;
    }
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (pEarliest) {
        *pEarliest = 0;
    }
    // A null pLatest gives E_POINTER, though pEarliest has been written by then.
    return GetDuration(pLatest);
}

STDMETHODIMP CBaseSplitter::SetRate(double dRate) {
    // Written so that 0, negative rates and NaN all fail.
    if (!(dRate > 0.0)) {
        return E_INVALIDARG;
    }
    // Only stored: no flush and no worker command follows from here.
    Rate = dRate;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetRate(double* pdRate) {
    if (!pdRate) {
        return E_POINTER;
    }
    *pdRate = Rate;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll) {
        return E_POINTER;
    }
    *pllPreroll = 0;
    return S_OK;
}

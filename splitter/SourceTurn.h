// Whose turn it is to read the source. The filter's streaming thread reads it whenever it needs
// to; a guest (a worker that reads the same source beside playback, such as an index scan) reads
// only while the streaming thread does not need it. On a slow source every read of a guest would
// otherwise come between the streaming thread and its next packet.
//
// The streaming thread claims the source when it starts and yields it in each of its waits for
// something else: room in the queues (it is ahead of playback), the end of a seek's flush, a
// command (between runs, so after the last packet of the data), a guest's result; it claims it
// again when the wait is over, and yields it for good when it ends. Without a streaming thread
// (a stopped filter) nobody claims it. A guest tests Claimed before each of its reads and, while
// it is claimed, sleeps until its wake; a read it has already begun runs to its end.
//
// Threads: Claim and Cede on the streaming thread only; Claimed, Attach and Detach on any. One
// guest at a time. The state and the guest are under Lock, and Cede wakes the guest under it, so
// a guest is never woken after Detach has returned.
#pragma once

#include "platform/AMThread.h"
#include "platform/Sync.h"

class SourceTurn {
public:
    SourceTurn() = default;
    SourceTurn(const SourceTurn&) = delete;
    SourceTurn& operator=(const SourceTurn&) = delete;

    // Streaming thread: it will read the source; guests begin no read from now on.
    void Claim();
    // Streaming thread: it waits for something other than the source, or ends. When that
    // changes the state, the guest is woken (CAMThread::WakeWorker).
    void Cede();
    // Cedes the source for its scope, from the construction on, and claims it again at its end.
    class Away {
    public:
        explicit Away(SourceTurn& turn) : Turn(turn) { Turn.Cede(); }
        ~Away() { Turn.Claim(); }
        Away(const Away&) = delete;
        Away& operator=(const Away&) = delete;

    private:
        SourceTurn& Turn;
    };

    // Guest: whether the streaming thread needs the source now.
    [[nodiscard]] bool Claimed() const;
    // The worker thread woken after every Cede that gives the source up; it tests Claimed
    // before each read and waits in WaitForWork, which keeps a wake given before it sleeps. Not
    // owned. An Attach replaces the guest attached before.
    void Attach(CAMThread* guest);
    // After this returns `guest` is not woken again. Nothing happens when another guest has
    // replaced it.
    void Detach(CAMThread* guest);

private:
    mutable CCritSec Lock;
    bool Needed = false;         // under Lock
    CAMThread* Guest = nullptr;  // under Lock
};

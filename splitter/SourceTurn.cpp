#include "splitter/SourceTurn.h"

void SourceTurn::Claim() {
    CAutoLock lock(&Lock);
    Needed = true;
}

void SourceTurn::Cede() {
    CAutoLock lock(&Lock);
    if (!Needed) {
        return;
    }
    Needed = false;
    // After the change, under the lock the guest tests it under: a guest that found the source
    // claimed sleeps on a wake that keeps this one.
    if (Guest) {
        Guest->WakeWorker();
    }
}

bool SourceTurn::Claimed() const {
    CAutoLock lock(&Lock);
    return Needed;
}

void SourceTurn::Attach(CAMThread* guest) {
    CAutoLock lock(&Lock);
    Guest = guest;
}

void SourceTurn::Detach(CAMThread* guest) {
    CAutoLock lock(&Lock);
    if (Guest == guest) {
        Guest = nullptr;
    }
}

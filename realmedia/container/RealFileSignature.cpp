/*
 * Tells the two Real formats apart by comparing the source's first four bytes with each signature;
 * a short or failed read counts as neither.
 */
#include "realmedia/container/RealFileSignature.h"

#include <cstring>

RealFileKind SniffRealFile(IAsyncReader* reader) {
    BYTE signature[4] = {};
    if (reader->SyncRead(0, 4, signature) != S_OK) {
        return RealFileKind::Other;
    }
    if (std::memcmp(signature, kRealMediaFileSignature, 4) == 0) {
        return RealFileKind::RealMedia;
    }
    if (std::memcmp(signature, kRealAudioFileSignature, 4) == 0) {
        return RealFileKind::RealAudio;
    }
    return RealFileKind::Other;
}

#include "splitter/Packet.h"

#include <cstring>

void Packet::AssignBytes(size_t length, const BYTE* source) {
    if (!source) {
        return;
    }
    if (length == 0) {
        clear();
        shrink_to_fit();
        return;
    }
    // assign copies straight into the storage; resize would first zero what is then overwritten.
    assign(source, source + length);
}

void Packet::CopyPayload(BYTE* destination) const {
    if (!empty()) {
        std::memcpy(destination, data(), size());
    }
}

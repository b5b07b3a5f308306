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
    resize(length);
    std::memcpy(data(), source, length);
}

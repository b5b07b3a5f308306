// Reading one data packet at the current position of a reader.
#include "realmedia/container/RMFile.h"

#include <new>

HRESULT CRMFile::ReadPacket(RMMediaPacket& packet, RMPacketRead read) {
    return ReadRMPacket(*this, packet, read);
}

HRESULT ReadRMPacket(CBaseSplitterFile& file, RMMediaPacket& packet, RMPacketRead read) {
    packet.PacketLength = 0;
    // A version that fails the check below returns S_OK with these values still in place.
    packet.StreamNumber = 0xFFFF;
    packet.TimestampMs = 0;
    packet.Reserved = 0;
    packet.Flags = 0;
    packet.Payload.clear();  // keeps the storage for the next packet

    WORD version = 0;
    HRESULT hr = file.ReadU16BE(version);
    if (hr != S_OK) {
        return hr;
    }
    // Not a packet header: the next call looks two bytes further on.
    if (!IsRMPacketVersion(version)) {
        return S_OK;
    }
    if ((hr = file.ReadU16BE(packet.PacketLength)) != S_OK ||
        (hr = file.ReadU16BE(packet.StreamNumber)) != S_OK ||
        (hr = file.ReadU32BE(packet.TimestampMs)) != S_OK ||
        (hr = file.ReadU8(packet.Reserved)) != S_OK || (hr = file.ReadU8(packet.Flags)) != S_OK) {
        return hr;
    }

    // The length counts the 12 header bytes read above, so 100 leaves a payload of 88; 12 or less
    // leaves 0, never a negative size.
    const LONGLONG n =
        packet.PacketLength > kRMPacketHeaderSize ? packet.PacketLength - kRMPacketHeaderSize : 0;
    if (read == RMPacketRead::HeaderOnly) {
        file.Seek(file.Tell() + n);
        return S_OK;
    }
    if (n == 0) {
        // Unlike clear(), the swap also gives up the storage, so the next call finds a capacity of
        // 0.
        ByteArray().swap(packet.Payload);
        return S_OK;
    }
    // Checked before the resize, so a packet cut by the file's end allocates nothing and leaves
    // Payload empty.
    if (n > file.BytesLeft()) {
        return file.EndOfFile();
    }
    // Taken before the resize, since it picks the error code if that allocation fails.
    const bool hadStorage = packet.Payload.capacity() != 0;
    try {
        packet.Payload.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return hadStorage ? E_OUTOFMEMORY : E_POINTER;
    }
    return file.ReadBytes(packet.Payload.data(), n);
}

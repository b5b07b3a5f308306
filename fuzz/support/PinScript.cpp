/*
 * Converts pin scripts to bytes and back, with Encode and Decode walking the same field order, so
 * a change to one needs the same change in the other. Decode has no failure result: Reader
 * supplies zeros for missing fields and shortens byte runs that the input cannot fill. Its loop
 * ends because every pass consumes at least the op byte.
 */
#include "fuzz/support/PinScript.h"

#include <algorithm>

namespace rmfuzz {

namespace {

// Appends little-endian fields to Out. Each wider write is built from narrower ones and U8 keeps
// the low 8 bits, so U16(0x1234) stores 0x34, 0x12.
class Writer {
public:
    void U8(uint32_t v) { Out.push_back(static_cast<BYTE>(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void Append(const Bytes& bytes) { Out.insert(Out.end(), bytes.begin(), bytes.end()); }
    Bytes Out;
};

// Reads little-endian fields; past the end every field reads as 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    bool AtEnd() const { return Pos >= Size; }
    uint32_t U8() { return Pos < Size ? Data[Pos++] : 0; }
    uint32_t U16() {
        // Read in its own statement because C++ leaves the evaluation order of the operands of |
        // open, and the low byte has to be consumed first.
        const uint32_t low = U8();
        return low | (U8() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        return low | (U16() << 16);
    }
    // Up to `count` bytes: the input may end first.
    Bytes Take(size_t count) {
        // With Size 10 and Pos 8, asking for 5 bytes gives 2. The inner min keeps the unsigned
        // subtraction from wrapping.
        const size_t n = std::min(count, Size - std::min(Pos, Size));
        Bytes bytes(Data + Pos, Data + Pos + n);
        Pos += n;
        return bytes;
    }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};

}  // namespace

Bytes PinScript::Encode() const {
    Writer w;
    w.U8(TypeChoice);
    w.U16(static_cast<uint32_t>(Format.size()));
    w.Append(Format);
    for (const PinStep& step : Steps) {
        // The enum values 0, 2 and 3 are unchanged by Decode's modulo 4, so each kind survives the
        // round trip.
        w.U8(static_cast<BYTE>(step.Kind));
        switch (step.Kind) {
            case StepKind::Packet:
                w.U8(static_cast<BYTE>(step.Time));
                if (step.Time == TimeCode::Given) {
                    w.U32(step.Ms);
                }
                w.U8(step.Flags);
                w.U16(static_cast<uint32_t>(step.Payload.size()));
                w.Append(step.Payload);
                break;
            case StepKind::Flush:
                break;
            case StepKind::NewSegment:
                w.U32(step.Ms);
                break;
        }
    }
    return w.Out;
}

PinScript PinScript::Decode(const uint8_t* data, size_t size) {
    Reader r(data, size);
    PinScript script;
    script.TypeChoice = static_cast<BYTE>(r.U8());
    script.Format = r.Take(r.U16());
    while (!r.AtEnd()) {
        PinStep step;
        // The modulo gives every byte a meaning: 7 becomes 3, a new segment. A lone 0 at the end
        // of the input still adds a packet, with time code Same, no flags and an empty payload.
        const uint32_t op = r.U8() % 4;
        if (op == 2) {
            step.Kind = StepKind::Flush;
        } else if (op == 3) {
            step.Kind = StepKind::NewSegment;
            step.Ms = r.U32();
        } else {
            step.Kind = StepKind::Packet;
            step.Time = static_cast<TimeCode>(r.U8() % 4);
            if (step.Time == TimeCode::Given) {
                step.Ms = r.U32();
            }
            step.Flags = static_cast<BYTE>(r.U8());
            step.Payload = r.Take(r.U16());
        }
        script.Steps.push_back(std::move(step));
    }
    return script;
}

}  // namespace rmfuzz

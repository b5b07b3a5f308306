#!/usr/bin/env python3
"""The byte surgery and the counting of bench/damage.sh.

    bench/damage.py kinds [--smoke]
    bench/damage.py stream FILE
    bench/damage.py drop-stream NUMBER IN OUT
    bench/damage.py make KIND IN OUT
    bench/damage.py count rmsplit|ffmpeg|ffprobe REFERENCE DAMAGED BEFORE_MS AFTER_MS
    bench/damage.py duration DUMP
    bench/damage.py events DUMP

kinds: one line per damage kind, "NAME<TAB>what it is", in the order of the tables (--smoke: the
two of the smoke run).

stream: "video" or "audio", the kind of the stream measured in FILE (below).

drop-stream: writes OUT, a copy of IN without the header of stream NUMBER (its packets stay):
for a file that ffmpeg refuses over one stream's header.

make: writes OUT, a copy of the RealMedia file IN with one kind of damage at 40 % of the data
(the bytes of the data chunks' packets, walked by their headers and counts). Prints one line,
"BEFORE_MS AFTER_MS NOTE": the frames of the measured stream (the first RealVideo stream, else
the first RealAudio one) that lie wholly before the damaged bytes are those earlier than
BEFORE_MS, the earliest time of that stream's packets that reach into or past the damage; those
after it are those later than AFTER_MS, the latest time of that stream's packets that begin
before the damage ends (-1 when none does). Damage to header fields alone has no extent: it
sits at the 40 % point itself. NOTE says what was done, for the tables' notes. Random bytes come
from a fixed seed, so every run damages the same way.

count: reads the two outputs of one program (rmsplit dump, ffmpeg's framemd5, or ffprobe's packets
as "pts_time,MD5:hash") for the undamaged file and a damaged copy, and prints "AFTER_DELIVERED
AFTER_OF BEFORE_DELIVERED BEFORE_OF NEVER_HELD": how many of the reference's frames after
(before) the damage the copy delivers with the same time and MD5, of how many, and how many
frames the copy delivers whose MD5 the reference never held. rmsplit's frames are the samples of
its first video pin, else of its first audio pin.

duration: the duration in seconds that an `rmsplit dump` output ends with (the last length change,
else the first segment's stop), or "none".

events: the graph events of an `rmsplit dump` output other than length changes, "; " between.
"""
import random
import struct
import sys

VIDEO = b"video/x-pn-realvideo"
AUDIO = b"audio/x-pn-realaudio"
SEED = 26
WHERE = 0.4

KINDS = [
    ("random", "4 KiB of random bytes"),
    ("random-header", "4 KiB of random bytes over a packet header"),
    ("zeros", "64 KiB of zeros"),
    ("cut", "100 KiB cut out (a download that skipped a range)"),
    ("header", "one packet header overwritten (12 bytes)"),
    ("count-0", "the data chunk's packet count 0"),
    ("count-half", "the data chunk's packet count halved"),
    ("unfinalized", "a recording never finalized"),
    ("size-half", "the data chunk's size field half the real size"),
    ("count-double", "the data chunk's packet count doubled"),
    ("first-packet", "the first packet's bytes random"),
    ("last-packet", "the last packet's bytes random"),
    ("noise-to-end", "random bytes from 40 % to the end of the file"),
]
SMOKE_KINDS = ("random", "header")


class Refused(Exception):
    pass


class Layout:
    """Where a healthy file's chunks, fields and packets are."""

    def __init__(self, data):
        self.header = None  # (position, size) of .RMF
        self.props = None
        self.streams = []  # (number, MIME type)
        self.chunks = []  # DATA chunks: (position, packet count)
        self.indexes = []  # INDX chunks: (position, size)
        self.packets = []  # (position, length, header length, stream, time, DATA chunk number)
        self._walk(data)
        self._walk_packets(data)
        self.stream = self._measured_stream()

    def _walk(self, data):
        pos = 0
        while pos + 10 <= len(data):
            cid, size, version = struct.unpack_from(">4sIH", data, pos)
            if pos == 0 and cid != b".RMF":
                raise Refused("not a RealMedia file")
            if cid == b".RMF":
                self.header = (pos, size)
            elif cid == b"PROP" and version == 0:
                self.props = pos
            elif cid == b"MDPR" and version == 0:
                self.streams.append(self._mdpr(data, pos))
            elif cid == b"DATA":
                self.chunks.append((pos, struct.unpack_from(">I", data, pos + 10)[0]))
            elif cid == b"INDX":
                self.indexes.append((pos, size))
            if size < 10:
                break
            pos += size
        if self.header is None or self.props is None or not self.chunks:
            raise Refused("a RealMedia file needs a file header, a PROP chunk and a data chunk")

    @staticmethod
    def _mdpr(data, pos):
        number = struct.unpack_from(">H", data, pos + 10)[0]
        name_length = data[pos + 40]
        mime_length = data[pos + 41 + name_length]
        start = pos + 42 + name_length
        return number, bytes(data[start : start + mime_length])

    def _walk_packets(self, data):
        for number, (chunk, count) in enumerate(self.chunks):
            pos = chunk + 18
            for _ in range(count):
                if pos + 12 > len(data):
                    raise Refused("the file ends inside its packets")
                version, length, stream, time_ms = struct.unpack_from(">HHHI", data, pos)
                header = {0: 12, 1: 13}.get(version)
                if header is None or length < header or pos + length > len(data):
                    raise Refused(f"no packet header at {pos}")
                self.packets.append((pos, length, header, stream, time_ms, number))
                pos += length
        if not self.packets:
            raise Refused("the file has no packets")

    def _measured_stream(self):
        for wanted in (VIDEO, AUDIO):
            for number, mime in self.streams:
                if mime == wanted:
                    return number
        raise Refused("no RealVideo or RealAudio stream")

    def packets_end(self):
        pos, length = self.packets[-1][:2]
        return pos + length

    def point(self):
        """The byte at 40 % of the packets' bytes, and the packet that holds it."""
        total = sum(p[1] for p in self.packets)
        target = int(total * WHERE)
        for packet in self.packets:
            if target < packet[1]:
                return packet[0] + target, packet
            target -= packet[1]
        return self.packets_end(), self.packets[-1]

    def nearest_packet(self, pos):
        return min(self.packets, key=lambda p: abs(p[0] - pos))

    def bounds(self, start, end):
        """BEFORE_MS and AFTER_MS of damage to the bytes [start, end)."""
        ours = [p for p in self.packets if p[3] == self.stream]
        reaching = [p[4] for p in ours if p[0] + p[1] > start]
        begun = [p[4] for p in ours if p[0] < end]
        return (min(reaching) if reaching else float("inf")), (max(begun) if begun else -1)


def put_u32(data, pos, value):
    struct.pack_into(">I", data, pos, value)


def damage(kind, data, layout):
    """Damages data in place (it may change length); returns (start, end, note): the damaged bytes
    as positions in the healthy file."""
    rng = random.Random(SEED)
    point, holder = layout.point()
    end_of_packets = layout.packets_end()
    chunk, count = layout.chunks[holder[5]]

    def extent(length):
        """The damaged range from the 40 % point, cut short where the packets end (in a file too
        small for it)."""
        end = min(point + length, end_of_packets)
        return end, ", up to the end of the packets" if end < point + length else ""

    if kind in ("random", "zeros"):
        end, clamped = extent(4096 if kind == "random" else 65536)
        data[point:end] = rng.randbytes(end - point) if kind == "random" else bytes(end - point)
        what = "random bytes" if kind == "random" else "zero bytes"
        return point, end, f"{end - point} {what} at {point}{clamped}"
    if kind == "random-header":
        pos = layout.nearest_packet(point)[0]
        start = max(pos - 2048, layout.packets[0][0])
        end = min(start + 4096, end_of_packets)
        data[start:end] = rng.randbytes(end - start)
        return start, end, f"{end - start} random bytes at {start}, over the packet header at {pos}"
    if kind == "cut":
        end, clamped = extent(102400)
        del data[point:end]
        return point, end, f"{end - point} bytes cut out at {point}{clamped}"
    if kind == "header":
        pos, _, header = layout.nearest_packet(point)[:3]
        data[pos : pos + header] = rng.randbytes(header)
        return pos, pos + header, f"the {header}-byte packet header at {pos}"
    if kind in ("count-0", "count-half", "count-double"):
        new = {"count-0": 0, "count-half": count // 2, "count-double": 2 * count}[kind]
        put_u32(data, chunk + 10, new % (1 << 32))
        return point, point, f"packet count {count} -> {new}"
    if kind == "size-half":
        last = [p for p in layout.packets if p[5] == holder[5]][-1]
        real = last[0] + last[1] - chunk
        put_u32(data, chunk + 4, real // 2)
        return point, point, f"size field {real // 2} (real {real})"
    if kind == "unfinalized":
        return unfinalize(data, layout, point)
    if kind in ("first-packet", "last-packet"):
        pos, length = (layout.packets[0] if kind == "first-packet" else layout.packets[-1])[:2]
        data[pos : pos + length] = rng.randbytes(length)
        return pos, pos + length, f"{length} random bytes at {pos} (the whole packet)"
    if kind == "noise-to-end":
        data[point:] = rng.randbytes(len(data) - point)
        return point, len(data), f"{len(data) - point} random bytes from {point} to the end"
    raise Refused(f"unknown damage kind '{kind}'")


def unfinalize(data, layout, point):
    """What a recorder leaves when it stops before it goes back to fill in the headers: PROP's
    packet count, duration and index offset 0, each data chunk's size its header alone and its
    count 0, and no index chunk. The file header's count of headers stays as it is: writers do
    not agree on what it counts."""
    props = layout.props
    for offset in (26, 30, 38):  # packet count, duration, index offset
        put_u32(data, props + offset, 0)
    for chunk, _ in layout.chunks:
        put_u32(data, chunk + 4, 18)
        put_u32(data, chunk + 10, 0)
    for pos, size in sorted(layout.indexes, reverse=True):
        del data[pos : pos + size]
    removed = f", {len(layout.indexes)} index chunk(s) removed" if layout.indexes else ""
    return point, point, f"PROP count, duration, index offset 0; DATA size 18, count 0{removed}"


def drop_stream(number, source, target):
    """Writes a copy of source without the header (MDPR) of one stream, its packets left where
    they are, every offset after the removed bytes moved with them."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    layout = Layout(bytes(data))
    pos = size = None
    for at in range(layout.props, layout.chunks[0][0]):
        if data[at : at + 4] == b"MDPR" and struct.unpack_from(">H", data, at + 10)[0] == number:
            pos, size = at, struct.unpack_from(">I", data, at + 4)[0]
            break
    if pos is None:
        raise Refused(f"no header of stream {number}")

    def move(field):
        value = struct.unpack_from(">I", data, field)[0]
        if value > pos:
            put_u32(data, field, value - size)

    move(layout.props + 38)  # index offset
    move(layout.props + 42)  # data offset
    streams = struct.unpack_from(">H", data, layout.props + 46)[0]
    struct.pack_into(">H", data, layout.props + 46, streams - 1)
    for chunk, _ in layout.chunks:
        move(chunk + 14)  # the next data chunk
    for index, _ in layout.indexes:
        move(index + 16)  # the next index chunk
        for entry in range(struct.unpack_from(">I", data, index + 10)[0]):
            move(index + 20 + 14 * entry + 6)
    header, header_size = layout.header
    width = 2 if header_size == 16 else 4
    headers = int.from_bytes(data[header + 14 : header + 14 + width], "big")
    data[header + 14 : header + 14 + width] = (headers - 1).to_bytes(width, "big")
    del data[pos : pos + size]
    with open(target, "wb") as f:
        f.write(data)


def measured(source):
    with open(source, "rb") as f:
        layout = Layout(f.read())
    mime = dict(layout.streams)[layout.stream]
    print("video" if mime == VIDEO else "audio")


def make(kind, source, target):
    with open(source, "rb") as f:
        data = bytearray(f.read())
    layout = Layout(bytes(data))
    start, end, note = damage(kind, data, layout)
    before, after = layout.bounds(start, end)
    with open(target, "wb") as f:
        f.write(data)
    print(f"{before} {after} {note}")


def rmsplit_frames(path):
    """(time in ms or None, MD5) of each sample of the first video pin, else the first audio pin,
    of `rmsplit dump` output."""
    pins = {}
    samples = {}
    with open(path, errors="replace") as f:
        for line in f:
            words = line.split()
            if len(words) < 3 or words[0] != "pin":
                continue
            pin = words[1]
            if words[2] == "connect":
                pins.setdefault(pin, "video" if "MEDIATYPE_Video" in line else
                                "audio" if "MEDIATYPE_Audio" in line else "other")
            elif words[2] == "sample" and "md5" in words:
                start = words[3].split("..")[0] if words[3] != "no" else ""
                time = int(start) / 10000 if start.lstrip("-").isdigit() else None
                samples.setdefault(pin, []).append((time, words[words.index("md5") + 1]))
    for wanted in ("video", "audio"):
        for pin, kind in pins.items():
            if kind == wanted:
                return samples.get(pin, [])
    return []


def ffmpeg_frames(path):
    """(pts in ms, MD5) of each line of ffmpeg's framemd5 output (one stream)."""
    frames = []
    scale = 1.0
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("#tb 0:"):
                num, den = line.split(":")[1].strip().split("/")
                scale = 1000 * int(num) / int(den)
            elif not line.startswith("#"):
                fields = [x.strip() for x in line.split(",")]
                if len(fields) == 6 and fields[2].lstrip("-").isdigit():
                    frames.append((int(fields[2]) * scale, fields[5]))
    return frames


def ffprobe_frames(path):
    """(pts in ms, MD5) of each line of ffprobe's "pts_time,MD5:hash" packet lines."""
    frames = []
    with open(path, errors="replace") as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) == 2 and fields[1].startswith("MD5:"):
                try:
                    time = float(fields[0]) * 1000
                except ValueError:
                    time = None
                frames.append((time, fields[1][4:]))
    return frames


def duration(path):
    """The duration an `rmsplit dump` output ends with, in seconds: the last length change the
    graph received, else the stop of the first segment."""
    found = None
    with open(path, errors="replace") as f:
        for line in f:
            words = line.split()
            if "EC_LENGTH_CHANGED" in words and "duration" in words:
                found = int(words[words.index("duration") + 1])
            elif found is None and len(words) > 3 and words[0] == "pin" and words[2] == "segment":
                found = int(words[3].split("..")[1])
    print("none" if found is None else f"{found / 1e7:.3f}")


def events(path):
    """The graph events of an `rmsplit dump` output other than length changes (errors, where the
    filter reports any), one "CODE PARAM1 PARAM2" each, joined by "; "."""
    found = []
    with open(path, errors="replace") as f:
        for line in f:
            words = line.split()
            graph = words[:2] == ["graph", "event"] and len(words) > 4
            if graph and words[2] != "EC_LENGTH_CHANGED":
                found.append(" ".join(words[2:5]))
    print("; ".join(found))


def delivered(reference, copy):
    """How many of the reference frames the copy holds, each copy frame matching once."""
    left = {}
    for frame in copy:
        left[frame] = left.get(frame, 0) + 1
    found = 0
    for frame in reference:
        if left.get(frame, 0) > 0:
            left[frame] -= 1
            found += 1
    return found


def count(program, reference_path, damaged_path, before_ms, after_ms):
    read = {"rmsplit": rmsplit_frames, "ffmpeg": ffmpeg_frames, "ffprobe": ffprobe_frames}[program]
    reference = read(reference_path)
    copy = read(damaged_path)
    before_ms, after_ms = float(before_ms), float(after_ms)
    after = [f for f in reference if f[0] is not None and f[0] > after_ms]
    before = [f for f in reference if f[0] is not None and f[0] < before_ms]
    held = {md5 for _, md5 in reference}
    never_held = sum(1 for _, md5 in copy if md5 not in held)
    print(delivered(after, copy), len(after), delivered(before, copy), len(before), never_held)


def main(argv):
    try:
        if len(argv) >= 2 and argv[1] == "kinds":
            smoke = argv[2:] == ["--smoke"]
            for name, label in KINDS:
                if not smoke or name in SMOKE_KINDS:
                    print(f"{name}\t{label}")
            return 0
        if len(argv) == 5 and argv[1] == "drop-stream":
            drop_stream(int(argv[2]), argv[3], argv[4])
            return 0
        if len(argv) == 3 and argv[1] == "events":
            events(argv[2])
            return 0
        if len(argv) == 3 and argv[1] == "duration":
            duration(argv[2])
            return 0
        if len(argv) == 3 and argv[1] == "stream":
            measured(argv[2])
            return 0
        if len(argv) == 5 and argv[1] == "make":
            make(argv[2], argv[3], argv[4])
            return 0
        if len(argv) == 7 and argv[1] == "count" and argv[2] in ("rmsplit", "ffmpeg", "ffprobe"):
            count(*argv[2:])
            return 0
    except (Refused, OSError, struct.error, IndexError, ValueError) as error:
        print(f"bench/damage.py: {error}", file=sys.stderr)
        return 1
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Writes a copy of a RealMedia file that has no index chunk, with one added.

    bench/add-index.py IN OUT

The copy gains an INDX chunk for the stream a player seeks by (the first RealVideo stream, else
the first RealAudio one) with one entry per key-frame packet of that stream whose time differs
from the entry before, right after the packets of the last data chunk. The PROP chunk's index
offset points at it, the file header counts one header more, and that data chunk's size is set
to its packets (ffmpeg's overshoots the file by a few bytes, which would hide the new chunk).
Whatever followed those packets (ffmpeg's 8-byte trailer) follows the index. Nothing else
changes: the packets stay where they were.

Exit status 0 when OUT was written; 1, with one line on stderr, for a file it cannot index
(not RealMedia, already indexed, cut inside its packets, beyond 4 GiB, no stream to index).
"""
import os
import shutil
import struct
import sys

VIDEO = b"video/x-pn-realvideo"
AUDIO = b"audio/x-pn-realaudio"
KEY_FRAME = 0x02


class Refused(Exception):
    pass


def chunks(f, size):
    """(id, position, declared size, version) of each top-level chunk, as a reader walks them."""
    pos = 0
    while pos + 10 <= size:
        f.seek(pos)
        cid, csize, version = struct.unpack(">4sIH", f.read(10))
        yield cid, pos, csize, version
        if csize < 10:
            break
        pos += csize


def stream_of_mdpr(f, pos):
    """(stream number, MIME type) of the MDPR chunk at pos."""
    f.seek(pos + 10)
    number = struct.unpack(">H", f.read(2))[0]
    f.seek(pos + 40)
    name_length = f.read(1)[0]
    f.seek(pos + 41 + name_length)
    mime_length = f.read(1)[0]
    return number, f.read(mime_length)


def index_stream(streams):
    for wanted in (VIDEO, AUDIO):
        for number, mime in streams:
            if mime == wanted:
                return number
    raise Refused("no RealVideo or RealAudio stream to index")


def scan_packets(f, first, count, size, number, stream, entries):
    """Walks one data chunk's packets; appends the key frames of `stream` to entries. Returns the
    position after its last packet and the next packet number."""
    pos = first
    last_time = entries[-1][0] if entries else None
    for _ in range(count):
        f.seek(pos)
        header = f.read(12)
        if len(header) < 12:
            raise Refused("the file ends inside its packets")
        version, length, packet_stream, time_ms, _, flags = struct.unpack(">HHHIBB", header)
        if version > 1 or length < 12:
            raise Refused(f"no packet header at {pos}")
        if pos + length > size:
            raise Refused("the file ends inside its packets")
        if packet_stream == stream and flags & KEY_FRAME and time_ms != last_time:
            if pos >= 1 << 32:
                raise Refused("a key frame lies beyond 4 GiB, which an index entry cannot hold")
            entries.append((time_ms, pos, number))
            last_time = time_ms
        pos += length
        number += 1
    return pos, number


def index_chunk(stream, entries):
    body = struct.pack(">IHI", len(entries), stream, 0)
    body += b"".join(struct.pack(">HIII", 0, t, p, n) for t, p, n in entries)
    return struct.pack(">4sIH", b"INDX", 10 + len(body), 0) + body


def plan(f, size):
    """What the copy needs: (properties pos, file header pos and size, last data chunk pos,
    end of its packets, INDX chunk bytes)."""
    props = header = None
    streams = []
    data = []
    for cid, pos, csize, version in chunks(f, size):
        if pos == 0 and cid != b".RMF":
            raise Refused("not a RealMedia file")
        if cid == b"INDX":
            raise Refused("the file has an index chunk already")
        if version != 0:
            continue
        if cid == b".RMF":
            header = (pos, csize)
        elif cid == b"PROP":
            props = pos
        elif cid == b"MDPR":
            streams.append(stream_of_mdpr(f, pos))
        elif cid == b"DATA":
            f.seek(pos + 10)
            data.append((pos, struct.unpack(">I", f.read(4))[0]))
    if header is None or props is None or not data:
        raise Refused("a RealMedia file needs a file header, a PROP chunk and a data chunk")
    f.seek(props + 38)
    if struct.unpack(">I", f.read(4))[0] != 0:
        raise Refused("the file names an index offset already")
    stream = index_stream(streams)
    entries = []
    number = 0
    end = 0
    for pos, count in data:
        end, number = scan_packets(f, pos + 18, count, size, number, stream, entries)
    if end >= 1 << 32:
        raise Refused("the index would lie beyond 4 GiB, which the PROP chunk cannot point to")
    if not entries:
        raise Refused(f"stream {stream} has no key frame to index")
    return props, header, data[-1][0], end, index_chunk(stream, entries)


def write_copy(source, target):
    with open(source, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        props, (header, header_size), last_data, end, index = plan(f, size)
        f.seek(end)
        trailer = f.read()
        f.seek(header + 14)
        header_count = f.read(2 if header_size == 16 else 4)
    part = target + ".part"
    with open(source, "rb") as f, open(part, "wb") as out:
        shutil.copyfileobj(f, out, 1 << 22)
        out.truncate(end)
        out.seek(end)
        out.write(index + trailer)
        out.seek(props + 38)
        out.write(struct.pack(">I", end))
        out.seek(last_data + 4)
        out.write(struct.pack(">I", end - last_data))
        out.seek(header + 14)
        count = (int.from_bytes(header_count, "big") + 1) % (1 << (8 * len(header_count)))
        out.write(count.to_bytes(len(header_count), "big"))
    os.replace(part, target)


def main(argv):
    if len(argv) != 3:
        print("usage: bench/add-index.py IN OUT", file=sys.stderr)
        return 2
    try:
        write_copy(argv[1], argv[2])
    except (Refused, OSError, struct.error, IndexError) as error:
        print(f"bench/add-index.py: {argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

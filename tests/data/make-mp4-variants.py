#!/usr/bin/python3
"""Writes tagged.m4a again in other top-level atom layouts, for the MP4 back-end's tests.

    make-mp4-variants.py            # from any folder; reads and writes tests/data/

The "moov" atom (with its tags and cover) and the media data stay the same; only the order of
the top-level atoms, their header widths and the padding change, and the chunk offsets
("stco", or "co64" in the 64-bit variants) are moved with the media data. The output is
byte-identical on every run.

  mp4-moov-first.m4a   ftyp moov mdat             (tagged.m4a itself has a "free" after moov)
  mp4-moov-last.m4a    ftyp mdat moov
  mp4-moov-last-free.m4a ftyp mdat moov free(4096)
  mp4-wide-first.m4a   ftyp moov mdat, 64-bit sizes on both and "co64" chunk offsets
  mp4-wide-last.m4a    ftyp mdat moov free(64), 64-bit sizes on both and "co64" chunk offsets
  mp4-mdat-to-end.m4a  ftyp moov mdat, the mdat's size 0 ("to the end of the file")
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl"}


def atoms(data, start, end):
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            header = 16
        elif size == 0:
            size = end - pos
        yield kind, pos, size, header
        pos += size


def header(kind, size, wide):
    if wide:
        return struct.pack(">I4sQ", 1, kind, size + 16)
    return struct.pack(">I4s", size + 8, kind)


def atom(kind, payload, wide=False):
    return header(kind, len(payload), wide) + payload


def rebuild(data, start, end, move, co64):
    """The atoms of data[start:end] again, chunk offsets moved by `move`."""
    out = b""
    for kind, pos, size, head in atoms(data, start, end):
        body = data[pos + head:pos + size]
        if kind in CONTAINERS:
            out += atom(kind, rebuild(data, pos + head, pos + size, move, co64))
        elif kind in (b"stco", b"co64"):
            count = struct.unpack(">I", body[4:8])[0]
            width = 4 if kind == b"stco" else 8
            offsets = struct.unpack(">%d%s" % (count, "I" if width == 4 else "Q"), body[8:8 + count * width])
            moved = [o + move for o in offsets]
            if co64:
                out += atom(b"co64", body[:8] + struct.pack(">%dQ" % count, *moved))
            else:
                out += atom(kind, body[:8] + struct.pack(">%d%s" % (count, "I" if width == 4 else "Q"), *moved))
        else:
            out += data[pos:pos + size]
    return out


def variant(source, order, wide=False, trailing_free=0, mdat_to_end=False):
    data = open(os.path.join(HERE, source), "rb").read()
    top = {kind: (pos, size, head) for kind, pos, size, head in atoms(data, 0, len(data))}
    ftyp = data[top[b"ftyp"][0]:top[b"ftyp"][0] + top[b"ftyp"][1]]
    mpos, msize, mhead = top[b"mdat"]
    media = data[mpos + mhead:mpos + msize]
    old_media_start = mpos + mhead
    vpos, vsize, vhead = top[b"moov"]

    def moov_bytes(move):
        return atom(b"moov", rebuild(data, vpos + vhead, vpos + vsize, move, wide), wide)

    moov_size = len(moov_bytes(0))
    mdat_header = 16 if wide else 8
    if order == "first":
        media_start = len(ftyp) + moov_size + mdat_header
    else:
        media_start = len(ftyp) + mdat_header
    moov = moov_bytes(media_start - old_media_start)
    if mdat_to_end:
        mdat = struct.pack(">I4s", 0, b"mdat") + media
    else:
        mdat = atom(b"mdat", media, wide)
    parts = [ftyp] + ([moov, mdat] if order == "first" else [mdat, moov])
    if trailing_free:
        parts.append(atom(b"free", bytes(trailing_free - 8)))
    return b"".join(parts)


def main():
    outputs = {
        "mp4-moov-first.m4a": variant("tagged.m4a", "first"),
        "mp4-moov-last.m4a": variant("tagged.m4a", "last"),
        "mp4-moov-last-free.m4a": variant("tagged.m4a", "last", trailing_free=4096),
        "mp4-wide-first.m4a": variant("tagged.m4a", "first", wide=True),
        "mp4-wide-last.m4a": variant("tagged.m4a", "last", wide=True, trailing_free=64),
        "mp4-mdat-to-end.m4a": variant("tagged.m4a", "first", mdat_to_end=True),
    }
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

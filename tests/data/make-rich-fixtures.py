#!/usr/bin/python3
"""Makes the rich-*.* fixtures: files that carry what the program does not show (user text and
private frames, a second picture, mixed-case comment keys, an APE tag beside ID3v2, a full
date) and files whose structure TagLib handles in a special way. Each is a copy of a tone.*
fixture tagged by mutagen (or rewritten here), so the output is the same on every run.

Run with Debian's Python (it imports mutagen) from any folder: tests/data/make-rich-fixtures.py
"""

import os
import random
import shutil
import struct
import zlib

from mutagen.apev2 import APEv2
from mutagen.flac import FLAC, Picture
from mutagen.id3 import APIC, COMM, ID3, PRIV, TCON, TDRC, TIT2, TPE1, TXXX
from mutagen.oggvorbis import OggVorbis

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def png(width, height, seed):
    """A PNG of deterministic noise (noise does not compress, so the size is predictable)."""
    rng = random.Random(seed)
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(width * 3)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def copy(source, target):
    shutil.copyfile(path(source), path(target))
    return path(target)


def flac_picture(data, mime, kind):
    picture = Picture()
    picture.data = data
    picture.mime = mime
    picture.type = kind
    return picture


def xiph_picture_field(picture):
    import base64
    return base64.b64encode(picture.write()).decode("ascii")


COVER = open(path("cover.jpg"), "rb").read()
BACK = png(4, 4, 2)


def rich_mp3():
    """ID3v2.3 with TXXX, PRIV, a described COMM and two pictures, and an APE tag at the end."""
    target = copy("tone.mp3", "rich-frames.mp3")
    tags = ID3()
    tags.add(TIT2(encoding=1, text="Rich Title"))
    tags.add(TPE1(encoding=1, text="Rich Artist"))
    tags.add(TXXX(encoding=1, desc="REPLAYGAIN_TRACK_GAIN", text="-6.50 dB"))
    tags.add(COMM(encoding=1, lang="eng", desc="", text="Plain comment"))
    tags.add(COMM(encoding=1, lang="eng", desc="iTunNORM", text=" 0000044E 00000478 00003A8D"))
    tags.add(PRIV(owner="com.example.plintor", data=b"\x00\x01private\xff"))
    tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="front", data=COVER))
    tags.add(APIC(encoding=0, mime="image/png", type=4, desc="back", data=BACK))
    tags.save(target, v2_version=3, v1=0, padding=lambda info: 256)
    ape = APEv2()
    ape["Album Artist"] = "Ape Band"
    ape["REPLAYGAIN_ALBUM_GAIN"] = "-7.25 dB"
    ape["Custom Key"] = "kept as it is"
    ape.save(target)


def rich_v24_date():
    """ID3v2.4 whose recording time is a full date."""
    target = copy("tone.mp3", "rich-date.mp3")
    tags = ID3()
    tags.add(TIT2(encoding=3, text="Dated Title"))
    tags.add(TDRC(encoding=3, text="2001-05-17"))
    tags.save(target, v2_version=4, v1=0, padding=lambda info: 256)


def rich_flac():
    """Mixed-case comment keys and a second picture block."""
    target = copy("tone.flac", "rich-keys.flac")
    audio = FLAC(target)
    audio.tags.append(("Title", "Rich Title"))
    audio.tags.append(("R128_TRACK_GAIN", "-512"))
    audio.tags.append(("Replaygain_Album_Gain", "-7.25 dB"))
    audio.add_picture(flac_picture(COVER, "image/jpeg", 3))
    audio.add_picture(flac_picture(BACK, "image/png", 4))
    audio.save(padding=lambda info: 512)


def rich_ogg():
    """Mixed-case comment keys and two pictures in the comment."""
    target = copy("tone.ogg", "rich-keys.ogg")
    audio = OggVorbis(target)
    audio.tags.append(("Title", "Rich Title"))
    audio.tags.append(("R128_TRACK_GAIN", "-512"))
    audio.tags.append(("METADATA_BLOCK_PICTURE", xiph_picture_field(flac_picture(COVER, "image/jpeg", 3))))
    audio.tags.append(("METADATA_BLOCK_PICTURE", xiph_picture_field(flac_picture(BACK, "image/png", 4))))
    audio.save()


def rich_big_picture():
    """Ogg Vorbis whose comment spans several pages (a ~70 KB picture)."""
    target = copy("tone.ogg", "rich-bigpicture.ogg")
    audio = OggVorbis(target)
    audio.tags.append(("TITLE", "Big Picture"))
    audio.tags.append(("METADATA_BLOCK_PICTURE",
                       xiph_picture_field(flac_picture(png(150, 150, 1), "image/png", 3))))
    audio.save()


def multi_values():
    """Several values for one key: a null-separated ID3v2.4 frame and repeated comment fields."""
    target = copy("tone.mp3", "rich-multi.mp3")
    tags = ID3()
    tags.add(TPE1(encoding=3, text=["First", "Second"]))
    tags.add(TCON(encoding=3, text=["Jazz", "17"]))
    tags.save(target, v2_version=4, v1=0, padding=lambda info: 256)
    target = copy("tone.flac", "rich-multi.flac")
    audio = FLAC(target)
    audio.tags.append(("ARTIST", "First"))
    audio.tags.append(("ARTIST", "Second"))
    audio.save(padding=lambda info: 512)


def xm_two_instruments():
    """A FastTracker module whose first instrument has sample data before the second one (the
    layout TagLib 1.13 walks wrongly when it writes names)."""
    title = b"Two Instruments".ljust(20, b"\0")
    head = (b"Extended Module: " + title + b"\x1a" + b"Plintor test".ljust(20, b"\0")
            + struct.pack("<H", 0x0104))
    header = struct.pack("<IHHHHHHHH", 276, 1, 0, 2, 1, 2, 1, 6, 125) + bytes(256)
    rows = bytes([0x80]) * 16  # 8 empty rows of 2 channels
    pattern = struct.pack("<IBHH", 9, 0, 8, len(rows)) + rows

    def instrument(name, sample_name, data):
        body = name.ljust(22, b"\0") + bytes([0]) + struct.pack("<H", 1) + struct.pack("<I", 40)
        body += bytes(263 - 4 - len(body))
        sample = struct.pack("<IIIBbBBbB", len(data), 0, 0, 64, 0, 0, 128, 0, 0) + sample_name.ljust(22, b"\0")
        return struct.pack("<I", 263) + body + sample + data

    first = bytes((i * 37) & 0xFF for i in range(64))
    second = bytes((i * 11) & 0xFF for i in range(64))
    with open(path("rich-instruments.xm"), "wb") as f:
        f.write(head + header + pattern + instrument(b"First", b"One", first)
                + instrument(b"Second", b"Two", second))


def flac_without_comment():
    """tone.flac with its (empty) VORBIS_COMMENT block removed."""
    data = open(path("tone.flac"), "rb").read()
    assert data[:4] == b"fLaC"
    pos, blocks = 4, []
    while True:
        header = data[pos]
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        blocks.append((header & 0x7F, data[pos + 4:pos + 4 + size]))
        pos += 4 + size
        if header & 0x80:
            break
    kept = [b for b in blocks if b[0] != 4]
    out = bytearray(b"fLaC")
    for i, (kind, body) in enumerate(kept):
        last = 0x80 if i == len(kept) - 1 else 0
        out += bytes([kind | last]) + len(body).to_bytes(3, "big") + body
    out += data[pos:]
    with open(path("rich-nocomment.flac"), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    rich_mp3()
    rich_v24_date()
    rich_flac()
    rich_ogg()
    rich_big_picture()
    multi_values()
    xm_two_instruments()
    flac_without_comment()

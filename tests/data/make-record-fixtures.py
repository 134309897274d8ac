#!/usr/bin/python3
"""Makes the fixtures whose tag records a save must neither lose nor reorder: damaged pictures
that TagLib 1.13 drops without a word while reading (so that its next save would write the file
without them), and a Windows Media file with several values for one name, spread over the
Extended Content Description and the Metadata Library objects as other taggers write them.
Each is a copy of a tone.* fixture tagged by mutagen or rewritten here, the same on every run.

Run with Debian's Python (it imports mutagen) from any folder: tests/data/make-record-fixtures.py
"""

import base64
import os
import random
import shutil
import struct
import zlib

from mutagen.asf import ASF, ASFByteArrayAttribute, ASFUnicodeAttribute
from mutagen.flac import Picture
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def copy(source, target):
    shutil.copyfile(path(source), path(target))
    return path(target)


def png(width, height, seed):
    """A PNG of deterministic noise."""
    rng = random.Random(seed)
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(width * 3)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


COVER = open(path("cover.jpg"), "rb").read()
BACK = png(4, 4, 2)


def picture_block(data, mime, kind, overstate=0):
    """The body of a FLAC PICTURE block; `overstate` adds to the stored data length only."""
    picture = Picture()
    picture.data = data
    picture.mime = mime
    picture.type = kind
    body = bytearray(picture.write())
    # The data length is the last 4 bytes before the data.
    at = len(body) - len(data) - 4
    body[at:at + 4] = struct.pack(">I", len(data) + overstate)
    return bytes(body)


def comment_packet(vendor, fields):
    """The Vorbis comment structure: vendor string, field count, length-prefixed fields."""
    out = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(fields))
    for field in fields:
        out += struct.pack("<I", len(field)) + field
    return out


def flac_blocks(data):
    assert data[:4] == b"fLaC"
    pos, blocks = 4, []
    while True:
        header = data[pos]
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        blocks.append((header & 0x7F, data[pos + 4:pos + 4 + size]))
        pos += 4 + size
        if header & 0x80:
            return blocks, data[pos:]


def write_flac(target, blocks, audio):
    out = bytearray(b"fLaC")
    for i, (kind, body) in enumerate(blocks):
        last = 0x80 if i == len(blocks) - 1 else 0
        out += bytes([kind | last]) + len(body).to_bytes(3, "big") + body
    with open(path(target), "wb") as f:
        f.write(out + audio)


def damaged_flac():
    """A front cover, then a back cover whose data length claims 16 bytes more than its block
    holds (the block's own size is right, so only the picture's inner length is wrong)."""
    blocks, audio = flac_blocks(open(path("tone.flac"), "rb").read())
    info = [b for b in blocks if b[0] == 0]
    padding = [b for b in blocks if b[0] == 1]
    comment = comment_packet(b"Plintor fixtures", [b"TITLE=Damaged Picture", b"ARTIST=Someone"])
    write_flac("damaged-picture.flac",
               info + [(4, comment), (6, picture_block(COVER, "image/jpeg", 3)),
                       (6, picture_block(BACK, "image/png", 4, overstate=16))] + padding, audio)


def xiph_field(picture_body):
    return b"METADATA_BLOCK_PICTURE=" + base64.b64encode(picture_body)


def write_comment(audio, raw):
    """Saves `raw` as the file's comment structure as it stands (mutagen would check it)."""
    audio.tags.write = lambda framing=True: raw + (b"\x01" if framing else b"")
    audio.save(padding=lambda info: 0)


def damaged_ogg():
    """Vorbis and Opus comments whose second picture decodes to a structure with a data length
    16 bytes too long."""
    for source, target, kind in (("tone.ogg", "damaged-picture.ogg", OggVorbis),
                                 ("tone.opus", "damaged-picture.opus", OggOpus)):
        audio = kind(copy(source, target))
        write_comment(audio, comment_packet(b"Plintor fixtures", [
            b"TITLE=Damaged Picture",
            xiph_field(picture_block(COVER, "image/jpeg", 3)),
            xiph_field(picture_block(BACK, "image/png", 4, overstate=16)),
        ]))


def joined_fields_ogg():
    """A Vorbis comment in which the picture field's length swallowed the field after it: the
    structure adds up (two fields counted, two held), but the picture's base64 runs on into the
    next field's length and text."""
    audio = OggVorbis(copy("tone.ogg", "joined-fields.ogg"))
    picture = xiph_field(picture_block(COVER, "image/jpeg", 3))
    artist = b"ARTIST=Swallowed"
    joined = picture + struct.pack("<I", len(artist)) + artist
    write_comment(audio, comment_packet(b"Plintor fixtures", [b"TITLE=Joined Fields", joined]))


def asf_picture(data, mime, kind):
    return (struct.pack("<BI", kind, len(data)) + (mime + "\0").encode("utf-16-le")
            + "\0".encode("utf-16-le") + data)


def multi_value_wma():
    """Two pictures (front, back), three Author values and a custom name with two values. mutagen
    puts the first value of each name in the Content Description or the Extended Content
    Description object and the others in the Metadata Library object, and appends those
    objects after the Header Extension object that ffmpeg wrote, so TagLib reads the Metadata
    Library values first."""
    audio = ASF(copy("tone.wma", "rich-multi.wma"))
    audio.tags["Title"] = [ASFUnicodeAttribute("Many Values")]
    audio.tags["Author"] = [ASFUnicodeAttribute(a) for a in ("First Author", "Second Author", "Third Author")]
    audio.tags["WM/Picture"] = [ASFByteArrayAttribute(asf_picture(COVER, "image/jpeg", 3)),
                                ASFByteArrayAttribute(asf_picture(BACK, "image/png", 4))]
    audio.tags["Plintor/Custom"] = [ASFUnicodeAttribute("One"), ASFUnicodeAttribute("Two")]
    audio.save(padding=lambda info: 0)


if __name__ == "__main__":
    damaged_flac()
    damaged_ogg()
    joined_fields_ogg()
    multi_value_wma()

#!/usr/bin/python3
"""Tags copies of the tone.* fixtures with one known tag set, using mutagen.

Tags written by a second program are what the tag back-ends must be able to read, so
tagged.* files are written here and never by our own code.

Usage:
  tag-fixtures.py DIR              copy DIR/tone.<ext> to DIR/tagged.<ext> and tag each
  tag-fixtures.py --describe DIR   print fixtures.json (tags, picture, audio properties)
"""

import base64
import json
import os
import shutil
import struct
import subprocess
import sys

from mutagen.aiff import AIFF
from mutagen.apev2 import APEValue, BINARY
from mutagen.asf import ASF, ASFByteArrayAttribute, ASFDWordAttribute, ASFUnicodeAttribute
from mutagen.dsdiff import DSDIFF
from mutagen.dsf import DSF
from mutagen.flac import FLAC, Picture
from mutagen.id3 import (APIC, COMM, TALB, TCOM, TCON, TDRC, TIT2, TPE1, TPE2, TPOS, TRCK,
                         USLT, PictureType)
from mutagen.monkeysaudio import MonkeysAudio
from mutagen.mp3 import MP3
from mutagen.mp4 import MP4, MP4Cover
from mutagen.musepack import Musepack
from mutagen.oggflac import OggFLAC
from mutagen.oggopus import OggOpus
from mutagen.oggspeex import OggSpeex
from mutagen.oggvorbis import OggVorbis
from mutagen.trueaudio import TrueAudio
from mutagen.wave import WAVE
from mutagen.wavpack import WavPack

# The one tag set every tagged fixture carries (as far as its format has a place for it).
TAG_SET = {
    "title": "Tagged Title",
    "artist": "Tagged Artist",
    "album": "Tagged Album",
    "track": "3/12",
    "year": "2001",
    "genre": "Jazz",
    "comment": "Tagged comment",
    "albumartist": "Tagged Album Artist",
    "composer": "Dvořák Æsir",
    "disc": "1/2",
    "lyrics": "First line\nSecond line",
}
ALL_FIELDS = list(TAG_SET) + ["picture"]
T = TAG_SET


def cover(folder):
    with open(os.path.join(folder, "cover.jpg"), "rb") as f:
        return f.read()


# ---- ID3v2 ----------------------------------------------------------------------------

def id3_frames(jpeg):
    return [
        TIT2(encoding=3, text=T["title"]),
        TPE1(encoding=3, text=T["artist"]),
        TALB(encoding=3, text=T["album"]),
        TRCK(encoding=3, text=T["track"]),
        TDRC(encoding=3, text=T["year"]),
        TCON(encoding=3, text=T["genre"]),
        COMM(encoding=3, lang="eng", desc="", text=T["comment"]),
        TPE2(encoding=3, text=T["albumartist"]),
        TCOM(encoding=3, text=T["composer"]),
        TPOS(encoding=3, text=T["disc"]),
        USLT(encoding=3, lang="eng", desc="", text=T["lyrics"]),
        APIC(encoding=0, mime="image/jpeg", type=PictureType.COVER_FRONT, desc="",
             data=jpeg),
    ]


def tag_id3(path, cls, jpeg, v2_version, v1):
    f = cls(path)
    f.add_tags()
    for frame in id3_frames(jpeg):
        f.tags.add(frame)
    # v1=2 also writes an ID3v1 tag; chunk-based formats (AIFF, WAV, DSF, DSDIFF) have no
    # place for one and take no such argument.
    if v1 is None:
        f.save(v2_version=v2_version)
    else:
        f.save(v2_version=v2_version, v1=v1)


# ---- Xiph comments and FLAC pictures ---------------------------------------------------

def flac_picture(jpeg):
    pic = Picture()
    pic.type = PictureType.COVER_FRONT
    pic.mime = "image/jpeg"
    pic.desc = ""
    pic.width, pic.height, pic.depth = 16, 16, 24
    pic.data = jpeg
    return pic


def xiph_fields():
    track, tracks = T["track"].split("/")
    disc, discs = T["disc"].split("/")
    return [
        ("TITLE", T["title"]), ("ARTIST", T["artist"]), ("ALBUM", T["album"]),
        ("TRACKNUMBER", track), ("TRACKTOTAL", tracks), ("DATE", T["year"]),
        ("GENRE", T["genre"]), ("COMMENT", T["comment"]),
        ("ALBUMARTIST", T["albumartist"]), ("COMPOSER", T["composer"]),
        ("DISCNUMBER", disc), ("DISCTOTAL", discs), ("LYRICS", T["lyrics"]),
    ]


def tag_flac(path, jpeg):
    f = FLAC(path)
    if f.tags is None:
        f.add_tags()
    for key, value in xiph_fields():
        f.tags[key] = value
    f.add_picture(flac_picture(jpeg))
    f.save()


def tag_ogg(path, cls, jpeg):
    f = cls(path)
    for key, value in xiph_fields():
        f.tags[key] = value
    # Ogg streams carry pictures as a base64 FLAC picture block inside the comment.
    block = base64.b64encode(flac_picture(jpeg).write()).decode("ascii")
    f.tags["METADATA_BLOCK_PICTURE"] = block
    f.save()


# ---- APEv2 -----------------------------------------------------------------------------

def tag_ape(path, cls, jpeg):
    f = cls(path)
    f.add_tags()
    for key, value in [
        ("Title", T["title"]), ("Artist", T["artist"]), ("Album", T["album"]),
        ("Track", T["track"]), ("Year", T["year"]), ("Genre", T["genre"]),
        ("Comment", T["comment"]), ("Album Artist", T["albumartist"]),
        ("Composer", T["composer"]), ("Disc", T["disc"]), ("Lyrics", T["lyrics"]),
    ]:
        f.tags[key] = value
    # A binary item: file name, NUL, then the image.
    f.tags["Cover Art (Front)"] = APEValue(b"cover.jpg\0" + jpeg, BINARY)
    f.save()


# ---- MP4 -------------------------------------------------------------------------------

def tag_mp4(path, jpeg):
    f = MP4(path)
    if f.tags is None:
        f.add_tags()
    track, tracks = (int(x) for x in T["track"].split("/"))
    disc, discs = (int(x) for x in T["disc"].split("/"))
    f.tags["\xa9nam"] = T["title"]
    f.tags["\xa9ART"] = T["artist"]
    f.tags["\xa9alb"] = T["album"]
    f.tags["trkn"] = [(track, tracks)]
    f.tags["\xa9day"] = T["year"]
    f.tags["\xa9gen"] = T["genre"]
    f.tags["\xa9cmt"] = T["comment"]
    f.tags["aART"] = T["albumartist"]
    f.tags["\xa9wrt"] = T["composer"]
    f.tags["disk"] = [(disc, discs)]
    f.tags["\xa9lyr"] = T["lyrics"]
    f.tags["covr"] = [MP4Cover(jpeg, imageformat=MP4Cover.FORMAT_JPEG)]
    f.save()


# ---- ASF -------------------------------------------------------------------------------

def asf_picture(jpeg):
    # WM/Picture: type, data size, MIME and description as NUL-ended UTF-16LE, data.
    return (struct.pack("<BI", PictureType.COVER_FRONT, len(jpeg)) +
            "image/jpeg\0".encode("utf-16-le") + "\0".encode("utf-16-le") + jpeg)


def tag_asf(path, jpeg):
    f = ASF(path)
    track = int(T["track"].split("/")[0])
    # Title, Author and Description live in the Content Description Object.
    f.tags["Title"] = [ASFUnicodeAttribute(T["title"])]
    f.tags["Author"] = [ASFUnicodeAttribute(T["artist"])]
    f.tags["Description"] = [ASFUnicodeAttribute(T["comment"])]
    f.tags["WM/AlbumTitle"] = [ASFUnicodeAttribute(T["album"])]
    f.tags["WM/TrackNumber"] = [ASFDWordAttribute(track)]
    f.tags["WM/Year"] = [ASFUnicodeAttribute(T["year"])]
    f.tags["WM/Genre"] = [ASFUnicodeAttribute(T["genre"])]
    f.tags["WM/AlbumArtist"] = [ASFUnicodeAttribute(T["albumartist"])]
    f.tags["WM/Composer"] = [ASFUnicodeAttribute(T["composer"])]
    f.tags["WM/PartOfSet"] = [ASFUnicodeAttribute(T["disc"])]
    f.tags["WM/Lyrics"] = [ASFUnicodeAttribute(T["lyrics"])]
    f.tags["WM/Picture"] = [ASFByteArrayAttribute(asf_picture(jpeg))]
    f.save()


# ---- RIFF INFO (mutagen has no writer for it) ------------------------------------------

INFO_FIELDS = [
    ("INAM", "title"), ("IART", "artist"), ("IPRD", "album"), ("IPRT", "track"),
    ("ICRD", "year"), ("IGNR", "genre"), ("ICMT", "comment"), ("IMUS", "composer"),
]


def tag_riff_info(src, dst):
    """Appends a LIST/INFO chunk (UTF-8 text, as TagLib reads it) to a copy of a WAV file."""
    with open(src, "rb") as f:
        data = bytearray(f.read())
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    body = bytearray(b"INFO")
    for ck_id, field in INFO_FIELDS:
        value = T[field].split("/")[0] if field == "track" else T[field]
        text = value.encode("utf-8") + b"\0"
        body += ck_id.encode("ascii") + struct.pack("<I", len(text)) + text
        if len(text) % 2:
            body += b"\0"
    data += b"LIST" + struct.pack("<I", len(body)) + body
    struct.pack_into("<I", data, 4, len(data) - 8)
    with open(dst, "wb") as f:
        f.write(data)


# ---- the fixtures ----------------------------------------------------------------------

# file -> (tagger, tag kinds, fields present)
FIXTURES = {
    "tagged.mp3": (lambda p, j: tag_id3(p, MP3, j, 3, 2), ["id3v2", "id3v1"], ALL_FIELDS),
    "tagged.flac": (tag_flac, ["xiph"], ALL_FIELDS),
    "tagged.ogg": (lambda p, j: tag_ogg(p, OggVorbis, j), ["xiph"], ALL_FIELDS),
    "tagged.opus": (lambda p, j: tag_ogg(p, OggOpus, j), ["xiph"], ALL_FIELDS),
    "tagged.spx": (lambda p, j: tag_ogg(p, OggSpeex, j), ["xiph"], ALL_FIELDS),
    "tagged.oga": (lambda p, j: tag_ogg(p, OggFLAC, j), ["xiph"], ALL_FIELDS),
    "tagged.mpc": (lambda p, j: tag_ape(p, Musepack, j), ["ape"], ALL_FIELDS),
    "tagged.wv": (lambda p, j: tag_ape(p, WavPack, j), ["ape"], ALL_FIELDS),
    "tagged.ape": (lambda p, j: tag_ape(p, MonkeysAudio, j), ["ape"], ALL_FIELDS),
    "tagged.tta": (lambda p, j: tag_id3(p, TrueAudio, j, 4, 2), ["id3v2", "id3v1"],
                   ALL_FIELDS),
    "tagged.m4a": (tag_mp4, ["mp4"], ALL_FIELDS),
    # ASF has no standard place for the track total.
    "tagged.wma": (tag_asf, ["asf"], ALL_FIELDS),
    "tagged.aiff": (lambda p, j: tag_id3(p, AIFF, j, 4, None), ["id3v2"], ALL_FIELDS),
    "tagged.wav": (lambda p, j: tag_id3(p, WAVE, j, 4, None), ["id3v2"], ALL_FIELDS),
    "tagged.dsf": (lambda p, j: tag_id3(p, DSF, j, 3, None), ["id3v2"], ALL_FIELDS),
    "tagged.dff": (lambda p, j: tag_id3(p, DSDIFF, j, 4, None), ["id3v2"], ALL_FIELDS),
    "tagged-info.wav": (None, ["riff-info"],
                        ["title", "artist", "album", "track", "year", "genre", "comment",
                         "composer"]),
}
ID3_VERSION = {"tagged.mp3": 3, "tagged.tta": 4, "tagged.aiff": 4, "tagged.wav": 4,
               "tagged.dsf": 3, "tagged.dff": 4}
TRACK_TOTAL_MISSING = {"tagged.wma", "tagged-info.wav"}

UNTAGGED = ["tone.mp3", "tone.flac", "tone.ogg", "tone.opus", "tone.spx", "tone.oga",
            "tone.mpc", "tone.wv", "tone.ape", "tone.tta", "tone.m4a", "tone-alac.m4a",
            "tone.aac", "tone.wma", "tone.aiff", "tone.wav", "tone.mka", "tone.shn",
            "tone.dsf", "tone.dff", "tone.mod", "tone.s3m", "tone.it", "tone.xm"]


def source_of(name):
    if name == "tagged-info.wav":
        return "tone.wav"
    return "tone" + name[len("tagged"):]


def make_tagged(folder):
    jpeg = cover(folder)
    for name, (tagger, _, _) in FIXTURES.items():
        src = os.path.join(folder, source_of(name))
        dst = os.path.join(folder, name)
        if tagger is None:
            tag_riff_info(src, dst)
            continue
        shutil.copyfile(src, dst)
        tagger(dst, jpeg)


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
         "format=duration:stream=codec_name,sample_rate,channels", "-of", "json", path],
        check=True, capture_output=True, stdin=subprocess.DEVNULL, text=True).stdout
    info = json.loads(out)
    stream = info["streams"][0]
    rate = int(stream["sample_rate"])
    duration = info.get("format", {}).get("duration")
    if duration is None:
        # Raw streams (Shorten) have no container duration: decode and count.
        pcm = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s16le",
                              "-ac", "1", "-"], check=True, capture_output=True,
                             stdin=subprocess.DEVNULL).stdout
        duration = len(pcm) / 2 / rate
    if stream["codec_name"].startswith("dsd_"):
        rate *= 8  # FFmpeg reports DSD as bytes per second; the 1-bit rate is 8 times that
    return {"duration_ms": int(round(float(duration) * 1000)), "sample_rate": rate,
            "channels": int(stream["channels"]), "codec": stream["codec_name"]}


def describe(folder):
    tagged = []
    for name, (_, kinds, fields) in FIXTURES.items():
        entry = {"file": name, "source": source_of(name), "tags": kinds}
        if name in ID3_VERSION:
            entry["id3v2_version"] = ID3_VERSION[name]
        entry["picture"] = "picture" in fields
        entry["fields"] = fields
        entry["track_total"] = name not in TRACK_TOTAL_MISSING
        # The audio is that of the untagged source; FFmpeg misjudges the length of some
        # tagged files (an attached picture stream in WMA, an ID3 chunk in DSF/DSDIFF).
        entry.update(probe(os.path.join(folder, source_of(name))))
        tagged.append(entry)
    untagged = []
    for name in UNTAGGED:
        entry = {"file": name}
        entry.update(probe(os.path.join(folder, name)))
        untagged.append(entry)
    doc = {
        "tag_set": TAG_SET,
        "cover": {"file": "cover.jpg", "mime": "image/jpeg", "width": 16, "height": 16,
                  "type": "front cover"},
        "tagged": tagged,
        "untagged": untagged,
        "broken": [
            {"file": "truncated.mp3", "what": "first 600 bytes of tagged.mp3"},
            {"file": "truncated.flac", "what": "first 200 bytes of tagged.flac"},
            {"file": "not-audio.mp3", "what": "a text file named .mp3"},
            {"file": "empty.flac", "what": "0 bytes"},
        ],
    }
    json.dump(doc, sys.stdout, indent=2, ensure_ascii=False)
    sys.stdout.write("\n")


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--describe":
        describe(args[1])
    elif len(args) == 1:
        make_tagged(args[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The tests' independent tag reader: prints the tags mutagen finds in a file as JSON.

    read_tags.py FILE

MP3 (also AAC and Shorten, whose tag is an ID3v2 tag at the start):
     {"id3": {"version": 3, "frames": {"TIT2": ["..."], "TXXX:desc": [...], "COMM:desc": [...]},
              "pictures": [{"type", "mime", "md5", "size"}], "priv": ["owner"]},
      "id3v1": bool, "ape": {"Key": "value"}}
FLAC, Ogg: {"comments": [["Key", "value"], ...] (keys as stored), "pictures": [...]}, where a
     picture block also gives "width", "height", "depth" and "colors" as it records them
MP4: {"items": ["key", ...] (sorted), "covers": [size, ...]}
WMA, ASF: {"attributes": {"Name": [{"type": "unicode"|"dword"|..., "value": "..."}]},
           "pictures": [...]} (WM/Picture values are pictures, not attributes)
"""

import base64
import hashlib
import json
import struct
import sys

import mutagen
from mutagen.apev2 import APEv2, APENoHeaderError
from mutagen.asf import ASF
from mutagen.flac import FLAC, Picture
from mutagen.id3 import ID3, ID3NoHeaderError
from mutagen.mp4 import MP4


def picture(data, mime, kind):
    return {"type": int(kind), "mime": mime, "md5": hashlib.md5(data).hexdigest(), "size": len(data)}


def read_mp3(name):
    out = {"id3": None, "ape": {}, "id3v1": False}
    try:
        # The frames as stored: no ID3v2.3 -> 2.4 upgrade, no ID3v1 values merged in.
        tags = ID3(name, translate=False, load_v1=False)
        frames, pictures, priv = {}, [], []
        for frame in tags.values():
            if frame.FrameID == "APIC":
                pictures.append(picture(frame.data, frame.mime, frame.type))
            elif frame.FrameID == "PRIV":
                priv.append(frame.owner + ":" + frame.data.hex())
            elif frame.FrameID == "TXXX":
                frames.setdefault("TXXX:" + frame.desc, []).extend(str(t) for t in frame.text)
            elif frame.FrameID in ("COMM", "USLT"):
                key = frame.FrameID + (":" + frame.desc if frame.desc else "")
                frames.setdefault(key, []).append(frame.text if isinstance(frame.text, str)
                                                  else "/".join(frame.text))
            elif hasattr(frame, "url"):
                frames.setdefault(frame.FrameID, []).append(frame.url)
            elif hasattr(frame, "text"):
                frames.setdefault(frame.FrameID, []).extend(str(t) for t in frame.text)
        out["id3"] = {"version": tags.version[1], "frames": frames, "pictures": pictures, "priv": priv}
    except ID3NoHeaderError:
        pass
    try:
        out["ape"] = {k: str(v) for k, v in APEv2(name).items()}
    except APENoHeaderError:
        pass
    with open(name, "rb") as f:
        f.seek(-128, 2)
        out["id3v1"] = f.read(3) == b"TAG"
    return out


def block_picture(p):
    out = picture(p.data, p.mime, p.type)
    out.update({"width": p.width, "height": p.height, "depth": p.depth, "colors": p.colors})
    return out


def read_xiph(name):
    audio = mutagen.File(name)
    comments, pictures = [], []
    if isinstance(audio, FLAC):
        pictures = [block_picture(p) for p in audio.pictures]
    if audio.tags is not None:
        for key, value in audio.tags:
            if key.upper() == "METADATA_BLOCK_PICTURE":
                pictures.append(block_picture(Picture(base64.b64decode(value))))
            else:
                comments.append([key, value])
    return {"comments": comments, "pictures": pictures}


def asf_picture(data):
    """A WM/Picture value: type, data length, MIME type and description (UTF-16, zero-ended),
    then the data."""
    kind, size = data[0], struct.unpack("<I", data[1:5])[0]
    pos = 5
    texts = []
    for _ in range(2):
        end = pos
        while end + 2 <= len(data) and data[end:end + 2] != b"\0\0":
            end += 2
        texts.append(data[pos:end].decode("utf-16-le"))
        pos = end + 2
    return picture(data[pos:pos + size], texts[0], kind)


def read_asf(name):
    attributes, pictures = {}, []
    for key, values in ASF(name).tags.items():
        for value in values:
            if key == "WM/Picture":
                pictures.append(asf_picture(value.value))
                continue
            kind = type(value).__name__[3:-9].lower()  # ASFDWordAttribute -> dword
            attributes.setdefault(key, []).append({"type": kind, "value": str(value)})
    return {"attributes": attributes, "pictures": pictures}


def read_mp4(name):
    tags = MP4(name).tags or {}
    return {"items": sorted(tags.keys()), "covers": [len(c) for c in tags.get("covr", [])]}


def main():
    name = sys.argv[1]
    extension = name.lower().rsplit(".", 1)[-1]
    if extension in ("mp3", "aac", "shn"):
        result = read_mp3(name)
    elif extension in ("wma", "wmv", "asf"):
        result = read_asf(name)
    elif extension in ("m4a", "m4b", "mp4"):
        result = read_mp4(name)
    else:
        result = read_xiph(name)
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Files tagged as other programs tag them, and every value mutagen reads back from them.

    tag_corpus.py write CASE FILE   tags FILE (an untagged copy of a tone.* fixture) for CASE
    tag_corpus.py dump FILE         prints {"values": [...], "title": [...], "id3": N} as JSON
    tag_corpus.py cover FILE BYTES  gives FILE (Ogg, FLAC or MP4) a JPEG cover of BYTES bytes

`write` gives each tag kind every frame, atom, item or attribute mutagen writes, with text
outside Latin-1, several values for one key, pictures and binary data; some cases write the shapes
other taggers leave (an ID3v2.3 tag holding ID3v2.4 frames and the reverse, empty Vorbis fields and
keys in odd case, an empty APE item, kid3's involved people list with an empty entry, eyeD3's full
original release date in its own XDOR frame, an artist of two values in a Windows Media file and in
Matroska files as mkvmerge writes them), and an ID3v2 tag goes where its container keeps it (AIFF,
WAV, DSF and DSDIFF chunks, the start of MP3, AAC and TrueAudio files). Matroska tags are written by
mkvmerge and read by mkvextract. `dump` lists every
value as one "key=value" line, sorted, pictures and binary data by their MD5, so that two dumps
compare line by line; "title" holds the keys of the title, which a test changes; "id3" is the
ID3v2 tag's version (0 without one). ID3 frames are
read with mutagen's ID3v2.3 to 2.4 translation (TYER/TDAT/TIME as TDRC, TORY as TDOR, IPLS as
TIPL; the ID3v2.3 frames without a counterpart as stored) and without their text encoding, so that an ID3v2.4 tag saved as ID3v2.3 without loss
reads the same; an ID3v2.3 tag's original release date reads as eyeD3 reads it, from its XDOR frame
where that holds the full date of TORY's year (XDOR itself is listed too); an ID3v1 tag, which a save may add, is not listed. An APE tag's line "APE count"
says whether its footer counts the items it holds.
"""

import base64
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import mutagen
from mutagen import id3
from mutagen.apev2 import APEv2, APEValue, BINARY, EXTERNAL
from mutagen.asf import ASF, ASFByteArrayAttribute, ASFBoolAttribute, ASFDWordAttribute, \
    ASFGUIDAttribute, ASFQWordAttribute, ASFUnicodeAttribute, ASFWordAttribute
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm, AtomDataType

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

COVER = open(os.path.join(DATA, "cover.jpg"), "rb").read()
BACK = open(os.path.join(DATA, "cover.png"), "rb").read()
BLOB = bytes(range(256)) * 3
ODD = "Dvořák 東京 €"


def md5(data):
    return hashlib.md5(data).hexdigest()


# --- ID3v2

def id3_common(version):
    """Frames both versions hold, as mutagen writes them."""
    e = id3.Encoding.UTF8 if version == 4 else id3.Encoding.UTF16
    texts = {
        "TALB": "Album", "TBPM": "120", "TCOM": "Composer", "TCOP": "2004 Label", "TENC": "Encoder",
        "TEXT": "Lyricist", "TFLT": "MPG/3", "TIT1": "Grouping", "TIT3": "Subtitle", "TKEY": "Am",
        "TLAN": "eng", "TLEN": "500", "TMED": "CD", "TOAL": "Original Album", "TOFN": "orig.mp3",
        "TOLY": "Original Lyricist", "TOPE": "Original Artist", "TOWN": "Owner", "TPE2": "Band",
        "TPE3": "Conductor", "TPE4": "Remixer", "TPOS": "1/2", "TPUB": "Label", "TRCK": "3/12",
        "TRSN": "Radio", "TRSO": "Radio Owner", "TSRC": "USXXX0400001", "TSSE": "LAME", "TDLY": "5",
        "TSO2": "Band, The", "TSOC": "Composer, The", "TSOA": "Album, The", "TSOP": "Artist, The",
        "TSOT": "Title, The", "TCMP": "1", "TCAT": "Podcasts", "TDES": "Description",
        "TGID": "podcast-id", "TKWD": "key words", "GRP1": "Work Group", "MVNM": "Movement",
        "MVIN": "1/3",
    }
    frames = text_frames(e, texts) + [
        id3.TIT2(encoding=e, text=["Title " + ODD]),
        id3.TPE1(encoding=e, text=["First", "Second"]),
        id3.TCON(encoding=e, text=["Jazz"]),
        id3.TXXX(encoding=e, desc="REPLAYGAIN_TRACK_GAIN", text=["-6.50 dB"]),
        id3.TXXX(encoding=e, desc="MusicBrainz Album Id", text=["9e1d4c3a-0000-4000-8000-000000000001"]),
        id3.COMM(encoding=e, lang="eng", desc="", text=["Plain " + ODD]),
        id3.COMM(encoding=e, lang="eng", desc="iTunNORM", text=[" 0000044E 00000478"]),
        id3.COMM(encoding=e, lang="deu", desc="Notiz", text=["Deutsch"]),
        id3.USLT(encoding=e, lang="eng", desc="", text="La la\nLa " + ODD),
        id3.SYLT(encoding=e, lang="eng", format=2, type=1, desc="synced", text=[("One", 100), ("Two", 900)]),
        id3.APIC(encoding=e, mime="image/jpeg", type=3, desc="front", data=COVER),
        id3.APIC(encoding=e, mime="image/png", type=4, desc="back", data=BACK),
        id3.GEOB(encoding=e, mime="application/octet-stream", filename="blob.bin", desc="object", data=BLOB),
        id3.POPM(email="user@example.com", rating=196, count=5),
        id3.PCNT(count=42),
        id3.UFID(owner="http://musicbrainz.org", data=b"2b6a1e5c-0000-4000-8000-000000000002"),
        id3.PRIV(owner="com.example.plintor", data=b"\x00\x01private\xff"),
        id3.WXXX(encoding=e, desc="home", url="https://example.com/home"),
        id3.WCOM(url="https://example.com/buy"), id3.WCOP(url="https://example.com/copyright"),
        id3.WOAF(url="https://example.com/file"), id3.WOAR(url="https://example.com/artist"),
        id3.WOAS(url="https://example.com/source"), id3.WORS(url="https://example.com/radio"),
        id3.WPAY(url="https://example.com/pay"), id3.WPUB(url="https://example.com/label"),
        id3.WFED(url="https://example.com/feed"),
        id3.PCST(value=1),
        id3.MCDI(data=b"\x00\x12\x01\x01\x00\x10\x00\x00\x00\x00"),
        id3.ETCO(format=2, events=[(3, 1000), (4, 2000)]),
        id3.SYTC(format=2, data=b"\x00\x78\x00\x00"),
        id3.USER(encoding=e, lang="eng", text="Terms of use"),
        id3.OWNE(encoding=e, price="USD0.99", date="20040506", seller="Shop"),
        id3.POSS(format=2, position=1000),
        id3.RBUF(size=4096),
        id3.AENC(owner="aenc@example.com", preview_start=0, preview_length=10, data=b"\x01\x02"),
        id3.ENCR(owner="encr@example.com", method=0x80, data=b"\x03"),
        id3.GRID(owner="grid@example.com", group=0x81, data=b"\x04"),
        id3.LINK(frameid="WCOM", url="https://example.com/link", data=b""),
        id3.COMR(encoding=e, price="USD0.99", valid_until="20301231", contact="https://example.com/shop",
                 format=1, seller="Shop", desc="Album", mime="image/png", logo=BACK),
        id3.MLLT(frames=1, bytes=417, milliseconds=26, bits_for_bytes=8, bits_for_milliseconds=8,
                 data=b"\x01\x02"),
        id3.RVRB(left=10, right=11, bounce_left=1, bounce_right=2, feedback_ltl=3, feedback_ltr=4,
                 feedback_rtr=5, feedback_rtl=6, premix_ltr=7, premix_rtl=8),
        id3.CHAP(element_id="ch1", start_time=0, end_time=250, start_offset=0xFFFFFFFF,
                 end_offset=0xFFFFFFFF, sub_frames=[id3.TIT2(encoding=e, text=["Chapter One"])]),
        id3.CTOC(element_id="toc", flags=id3.CTOCFlags.TOP_LEVEL | id3.CTOCFlags.ORDERED,
                 child_element_ids=["ch1"], sub_frames=[]),
    ]
    return frames


def text_frames(encoding, texts):
    return [getattr(id3, key)(encoding=encoding, text=[value]) for key, value in texts.items()]


def id3_v24_only():
    """Frames ID3v2.3 has no place for, or only a coarser one."""
    e = id3.Encoding.UTF8
    return text_frames(e, {"TDRC": "2004-05-06T07:08:09", "TDOR": "1999-03-04", "TDRL": "2005-01-02",
                           "TDTG": "2006-02-03T04:05:06", "TDEN": "2003-01-01", "TMOO": "Chill",
                           "TPRO": "2004 Producer", "TSST": "Disc Subtitle"}) + [
        id3.TIPL(encoding=e, people=[["producer", "P Name"], ["mixer", "M Name"]]),
        id3.TMCL(encoding=e, people=[["guitar", "G Name"]]),
        id3.RVA2(desc="track", channel=1, gain=-3.5, peak=0.5),
        id3.EQU2(method=1, desc="eq", adjustments=[(1000.0, 2.0)]),
        id3.SEEK(offset=1234),
        id3.SIGN(group=0x82, sig=b"\x05\x06"),
        id3.ASPI(S=0, L=1000, N=2, b=8, Fi=[10, 20]),
    ]


def id3_v23_only():
    e = id3.Encoding.UTF16
    return text_frames(e, {"TYER": "2004", "TDAT": "0605", "TIME": "0708", "TORY": "1999", "TRDA": "May 6th",
                           "TSIZ": "1000"}) + [
        id3.IPLS(encoding=e, people=[["producer", "P Name"]]),
        id3.RVAD(adjustment=b"\x03\x10\x00\x20\x00\x20\x00\x00\x00\x00"),
    ]


class XDOR(id3.TextFrame):
    """eyeD3's full original release date in an ID3v2.3 tag, whose TORY holds the year alone."""


def id3_v23_kid3():
    """kid3's involved people list, written in Latin-1 with an empty entry that holds the pairs in
    place: "Ann Keys", "", "Arr Anger"."""
    return [frame for frame in id3_v23_only() if frame.FrameID != "IPLS"] + [
        id3.IPLS(encoding=id3.Encoding.LATIN1, people=[["Ann Keys", ""], ["Arr Anger"]])]


def id3_eyed3_dates():
    """The original release date as eyeD3 writes it into an ID3v2.3 tag: the year in TORY, the full
    date in XDOR."""
    return [id3.TORY(encoding=id3.Encoding.LATIN1, text=["1999"]),
            XDOR(encoding=id3.Encoding.LATIN1, text=["1999-04-05"])]


# Containers whose ID3v2 tag lies in a chunk of their own; the others carry it at the start.
ID3_CHUNK_CONTAINERS = ("aiff", "wav", "dsf", "dff")


def extension_of(path):
    return path.lower().rsplit(".", 1)[-1]


def write_id3(path, frames, version):
    """Saves the frames as they are, in a tag of the version: a v2.4-only frame in an ID3v2.3 tag
    and a v2.3-only one in an ID3v2.4 tag stay, as a tool that skips update_to_v23() writes them."""
    if extension_of(path) in ID3_CHUNK_CONTAINERS:
        audio = mutagen.File(path)
        if audio.tags is None:
            audio.add_tags()
        tags = audio.tags
    else:
        tags = id3.ID3()
    for frame in frames:
        tags.add(frame)
    if extension_of(path) in ID3_CHUNK_CONTAINERS:
        tags.save(path, v2_version=version, padding=lambda info: 256)
    else:
        tags.save(path, v2_version=version, v1=0, padding=lambda info: 256)


def frame_fields(frame):
    """A frame's fields without its text encoding, binary data by MD5, sub-frames likewise."""
    fields = []
    for spec in frame._framespec + frame._optionalspec:
        if spec.name == "encoding" or not hasattr(frame, spec.name):
            continue
        value = getattr(frame, spec.name)
        if isinstance(value, bytes):
            value = "md5:" + md5(value)
        elif spec.name == "sub_frames":
            value = sorted([sub.HashKey, frame_fields(sub)] for sub in value.values())
        elif isinstance(value, list):
            value = [str(v) if not isinstance(v, (list, tuple)) else [str(x) for x in v] for v in value]
        else:
            value = str(value)
        fields.append([spec.name, value])
    return fields


def load_id3(path, translate):
    """The file's ID3v2 tag, read where its container keeps it; None without one."""
    if extension_of(path) in ID3_CHUNK_CONTAINERS:
        tags = mutagen.File(path).tags
        return None if tags is None else type(tags)(path, translate=translate, load_v1=False)
    try:
        return id3.ID3(path, load_v1=False, translate=translate)
    except id3.ID3NoHeaderError:
        return None


def unknown_text(raw):
    """The text of an unknown text frame mutagen keeps as its bytes (header, encoding, text)."""
    data = raw[10:]
    encoding = ["latin-1", "utf-16", "utf-16-be", "utf-8"][data[0]] if data and data[0] < 4 else "latin-1"
    return data[1:].decode(encoding, "replace").rstrip("\0")


def dump_id3(path, values, title):
    tags = load_id3(path, True)
    if tags is None:
        return 0
    # eyeD3 reads an ID3v2.3 tag's original release date from XDOR where that holds a date of the
    # year TORY holds; an ID3v2.4 tag's from TDOR alone.
    full_dates = [unknown_text(raw) for raw in tags.unknown_frames if raw[:4] == b"XDOR"]
    for date in full_dates:
        values.append("ID3:XDOR=" + json.dumps(date))
    if tags.version[1] == 3 and len(full_dates) == 1 and "TDOR" in tags:
        year = str(tags["TDOR"].text[0])
        if full_dates[0].startswith(year) and len(full_dates[0]) > len(year):
            tags["TDOR"].text = [full_dates[0]]
    for frame in tags.values():
        # A COMR frame's key holds its fields as encoded, which a save may change without loss.
        key = "ID3:" + (frame.FrameID if frame.FrameID == "COMR" else frame.HashKey)
        values.append(key + "=" + json.dumps(frame_fields(frame), ensure_ascii=False, sort_keys=True))
        if frame.FrameID == "TIT2":
            title.append(key)
    # ID3v2.3 frames the translation drops, having no ID3v2.4 counterpart, are listed as stored;
    # the date frames it folds into one only when the tag holds one of them twice.
    for frame in load_id3(path, False).values():
        if frame.FrameID in ("RVAD", "EQUA", "TRDA", "TSIZ"):
            values.append("ID3:" + frame.HashKey + "=" + json.dumps(frame_fields(frame), ensure_ascii=False))
        elif frame.FrameID in ("TYER", "TDAT", "TIME", "TORY") and len(frame.text) > 1:
            values.append("ID3:" + frame.FrameID + " more than once=" + json.dumps(frame.text))
    return tags.version[1]


# --- APEv2

def write_ape(path):
    tags = APEv2()
    for key, value in {"Title": "Title " + ODD, "Artist": "First\0Second", "Album": "Album", "Year": "2004",
                       "Track": "3/12", "Genre": "Jazz", "Comment": "Plain " + ODD, "Album Artist": "Band",
                       "REPLAYGAIN_TRACK_GAIN": "-6.50 dB", "MUSICBRAINZ_ALBUMID": "9e1d4c3a",
                       "Lyrics": "La la\nLa", "Mood": "Chill", "Custom Key": "kept as it is"}.items():
        tags[key] = value
    tags["Cover Art (Front)"] = APEValue(b"front.jpg\0" + COVER, BINARY)
    tags["Private Data"] = APEValue(BLOB, BINARY)
    tags["Related"] = APEValue("https://example.com/related", EXTERNAL)
    tags.save(path)


def write_ape_odd(path):
    """An APE tag with an empty text item and binary items beside the text ones."""
    write_ape(path)
    tags = APEv2(path)
    tags["Empty Item"] = ""
    tags["Notes Binary"] = APEValue(b"\x00\x01\x02 binary", BINARY)
    tags.save(path)


def ape_footer_count(path):
    """The item count the APE tag's footer claims (mutagen reads only the items the tag holds)."""
    data = open(path, "rb").read()
    end = len(data)
    if end >= 160 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    footer = data[end - 32:end]
    return struct.unpack("<I", footer[16:20])[0] if footer.startswith(b"APETAGEX") else None


def dump_ape(path, values, title):
    try:
        tags = APEv2(path)
    except mutagen.apev2.APENoHeaderError:
        return
    count = ape_footer_count(path)
    values.append("APE count=" + ("as held" if count == len(tags) else "%s claimed, %d held" % (count, len(tags))))
    for key, value in tags.items():
        if value.kind == BINARY:
            text = "binary md5:" + md5(bytes(value))
        else:
            items = [str(value)] if value.kind == EXTERNAL else list(value)
            text = ("external " if value.kind == EXTERNAL else "") + json.dumps(items, ensure_ascii=False)
        values.append("APE:" + key.upper() + "=" + text)
        if key.upper() == "TITLE":
            title.append("APE:TITLE")


# --- Xiph comments

def xiph_picture(data, mime, kind):
    picture = Picture()
    picture.data, picture.mime, picture.type, picture.desc = data, mime, kind, "cover"
    return picture


def write_xiph(path):
    audio = mutagen.File(path)
    if audio.tags is None:
        audio.add_tags()
    for key, value in [("TITLE", "Title " + ODD), ("Artist", "First"), ("ARTIST", "Second"), ("ALBUM", "Album"),
                       ("DATE", "2004-05-06"), ("TRACKNUMBER", "3"), ("TRACKTOTAL", "12"), ("GENRE", "Jazz"),
                       ("COMMENT", "Plain " + ODD), ("ALBUMARTIST", "Band"), ("MOOD", "Chill"),
                       ("REPLAYGAIN_TRACK_GAIN", "-6.50 dB"), ("R128_TRACK_GAIN", "-512"),
                       ("MUSICBRAINZ_ALBUMID", "9e1d4c3a"), ("LYRICS", "La la\nLa"), ("Custom_Key", "kept")]:
        audio.tags.append((key, value))
    audio.tags.append(("METADATA_BLOCK_PICTURE",
                       base64.b64encode(xiph_picture(BACK, "image/png", 4).write()).decode("ascii")))
    if isinstance(audio, FLAC):
        audio.add_picture(xiph_picture(COVER, "image/jpeg", 3))
        audio.save(padding=lambda info: 512)
    else:
        audio.save()


def write_xiph_odd(path):
    """Fields as some taggers leave them: empty values, a key written twice with one value, keys
    in odd case."""
    write_xiph(path)
    audio = mutagen.File(path)
    for key, value in [("EMPTYKEY", ""), ("Empty_Mixed", ""), ("NOTE", "kept"), ("note", ""), ("Note", "kept"),
                       ("lower_case", "small"), ("ARTIST", "Second")]:
        audio.tags.append((key, value))
    audio.save()


def dump_xiph(path, values, title):
    audio = mutagen.File(path)
    if isinstance(audio, FLAC):
        for p in audio.pictures:
            values.append("FLAC:PICTURE=%d %s %s md5:%s" % (p.type, p.mime, p.desc, md5(p.data)))
    if audio.tags is None:
        return
    for key, value in audio.tags:
        key = key.upper()  # field names are case-insensitive: "Artist" and "ARTIST" are one field
        if key == "METADATA_BLOCK_PICTURE":
            p = Picture(base64.b64decode(value))
            value = "%d %s %s md5:%s" % (p.type, p.mime, p.desc, md5(p.data))
        values.append("XIPH:" + key + "=" + value)
        if key == "TITLE":
            title.append("XIPH:TITLE")


# --- MP4

def write_mp4(path):
    audio = MP4(path)
    if audio.tags is None:
        audio.add_tags()
    t = audio.tags
    for key, value in {"\xa9nam": "Title " + ODD, "\xa9ART": ["First", "Second"], "aART": "Band",
                       "\xa9alb": "Album", "\xa9gen": "Jazz", "\xa9day": "2004-05-06T07:08:09Z",
                       "\xa9cmt": "Plain " + ODD, "\xa9wrt": "Composer", "\xa9grp": "Grouping",
                       "\xa9too": "Encoder", "\xa9lyr": "La la\nLa", "desc": "Description",
                       "ldes": "Long description", "cprt": "2004 Label", "soar": "Artist, The",
                       "soal": "Album, The", "sonm": "Title, The", "soaa": "Band, The", "soco": "Composer, The",
                       "sosn": "Show, The", "tvsh": "Show", "tven": "E1", "tvnn": "Network", "catg": "Podcasts",
                       "keyw": "key words", "purd": "2004-05-06", "\xa9wrk": "Work", "\xa9mvn": "Movement",
                       "purl": "https://example.com/feed", "egid": "episode-guid"}.items():
        t[key] = value if isinstance(value, list) else [value]
    t["trkn"] = [(3, 12)]
    t["disk"] = [(1, 2)]
    t["tmpo"] = [120]
    t["cpil"] = True
    t["pgap"] = True
    t["pcst"] = True
    t["hdvd"] = [1]
    t["stik"] = [1]
    t["rtng"] = [2]
    t["tves"] = [4]
    t["tvsn"] = [2]
    t["\xa9mvi"] = [1]
    t["\xa9mvc"] = [3]
    t["shwm"] = [1]
    t["plID"] = [1234567890123]
    t["covr"] = [MP4Cover(COVER, MP4Cover.FORMAT_JPEG), MP4Cover(BACK, MP4Cover.FORMAT_PNG)]
    t["----:com.apple.iTunes:MOOD"] = [MP4FreeForm(b"Chill")]
    t["----:com.apple.iTunes:MusicBrainz Album Id"] = [MP4FreeForm(b"9e1d4c3a")]
    t["----:com.apple.iTunes:ARTISTS"] = [MP4FreeForm(b"First"), MP4FreeForm(b"Second")]
    t["----:com.apple.iTunes:iTunNORM"] = [MP4FreeForm(" 0000044E 00000478".encode())]
    t["----:com.example:binary"] = [MP4FreeForm(BLOB, AtomDataType.IMPLICIT)]
    audio.save()


def dump_mp4(path, values, title):
    audio = MP4(path)
    if audio.tags is None:
        return
    for key, items in audio.tags.items():
        out = []
        for item in items if isinstance(items, list) else [items]:
            if isinstance(item, MP4Cover):
                out.append("cover %d md5:%s" % (item.imageformat, md5(bytes(item))))
            elif isinstance(item, MP4FreeForm):
                out.append("freeform %d md5:%s" % (item.dataformat, md5(bytes(item))))
            elif isinstance(item, tuple):
                out.append(list(item))
            else:
                out.append(item if isinstance(item, str) else repr(item))
        values.append("MP4:" + key + "=" + json.dumps(out, ensure_ascii=False))
        if key == "\xa9nam":
            title.append("MP4:" + key)


# --- ASF

def write_asf(path):
    audio = ASF(path)
    t = audio.tags
    t["Title"] = [ASFUnicodeAttribute("Title " + ODD)]
    t["Author"] = [ASFUnicodeAttribute("Artist")]
    t["WM/Composer"] = [ASFUnicodeAttribute("First"), ASFUnicodeAttribute("Second")]
    for key, value in {"WM/AlbumTitle": "Album", "WM/AlbumArtist": "Band", "WM/Genre": "Jazz",
                       "WM/Year": "2004", "WM/Mood": "Chill",
                       "WM/Publisher": "Label", "WM/ContentGroupDescription": "Grouping",
                       "WM/Lyrics": "La la\nLa", "WM/PartOfSet": "1/2", "WM/Conductor": "Conductor",
                       "WM/ArtistSortOrder": "Artist, The", "WM/EncodedBy": "Encoder",
                       "MusicBrainz/Album Id": "9e1d4c3a", "replaygain_track_gain": "-6.50 dB",
                       "Description": "Plain " + ODD, "Copyright": "2004 Label"}.items():
        t[key] = [ASFUnicodeAttribute(value)]
    t["WM/TrackNumber"] = [ASFDWordAttribute(3)]
    t["WM/BeatsPerMinute"] = [ASFDWordAttribute(120)]
    t["WM/IsCompilation"] = [ASFBoolAttribute(True)]
    t["WM/SharedUserRating"] = [ASFDWordAttribute(75)]
    t["WM/EncodingTime"] = [ASFQWordAttribute(127000000000000000)]
    t["WM/Shorts"] = [ASFWordAttribute(7)]
    t["WM/MediaClassPrimaryID"] = [ASFGUIDAttribute(b"\x01" * 16)]
    t["WM/UniqueFileIdentifier"] = [ASFUnicodeAttribute("AMGa_id=R 1;AMGp_id=P 2")]
    t["WM/Blob"] = [ASFByteArrayAttribute(BLOB)]
    picture = b"\x03" + struct.pack("<I", len(COVER)) + "image/jpeg\0".encode("utf-16-le") \
        + "front\0".encode("utf-16-le") + COVER
    t["WM/Picture"] = [ASFByteArrayAttribute(picture)]
    audio.save()


def dump_asf(path, values, title):
    for key, items in ASF(path).tags.items():
        if all(str(item.value) == "" for item in items):
            continue  # an empty field of the content description is no value
        out = []
        for item in items:
            kind = type(item).__name__
            value = item.value
            out.append(kind + " " + ("md5:" + md5(value) if isinstance(value, bytes) else str(value)))
        values.append("ASF:" + key + "=" + json.dumps(out, ensure_ascii=False))
        if key == "Title":
            title.append("ASF:Title")


def write_asf_artists(path):
    """An artist of two values: the first in the content description, the second an attribute of
    its own, as mutagen and Windows Media Player write them."""
    write_asf(path)
    audio = ASF(path)
    audio.tags["Author"] = [ASFUnicodeAttribute("First"), ASFUnicodeAttribute("Second")]
    audio.save()


# --- Matroska

def matroska_tag(simples, targets=""):
    return "<Tag><Targets>%s</Targets>%s</Tag>" % (targets, "".join(
        "<Simple><Name>%s</Name><String>%s</String></Simple>" % (name, value) for name, value in simples))


def mkvmerge_tagged(path, out, tags):
    """`path` remuxed by mkvmerge into `out` with the file's own tags `tags` (Tag elements)."""
    with tempfile.NamedTemporaryFile("w", suffix=".xml", encoding="utf-8") as xml:
        xml.write('<?xml version="1.0" encoding="UTF-8"?><Tags>%s</Tags>' % "".join(tags))
        xml.flush()
        subprocess.run(["mkvmerge", "-q", "--deterministic", "7", "-o", out, "--global-tags", xml.name, path],
                       check=True)


MATROSKA_OWN = [("TITLE", "Title " + ODD), ("ALBUM", "Album"), ("GENRE", "Jazz"), ("COMMENT", "Plain " + ODD)]
MATROSKA_ALBUM = matroska_tag([("TITLE", "Album"), ("ARTIST", "Band")],
                              "<TargetTypeValue>50</TargetTypeValue><TargetType>ALBUM</TargetType>")


def write_matroska_one_tag(path):
    """One untyped tag holding ARTIST twice, as `mkvmerge --global-tags` writes it, beside the
    album's tag."""
    out = path + ".new.mka"
    mkvmerge_tagged(path, out, [matroska_tag(MATROSKA_OWN + [("ARTIST", "First"), ("ARTIST", "Second")]),
                                MATROSKA_ALBUM])
    os.replace(out, path)


def write_matroska_two_tags(path):
    """Two untyped tags each with an ARTIST, as mkvmerge keeps the tags of two tagged files it joins
    into one (a track of each)."""
    with tempfile.TemporaryDirectory() as work:
        first, second = os.path.join(work, "first.mka"), os.path.join(work, "second.mka")
        mkvmerge_tagged(path, first, [matroska_tag(MATROSKA_OWN + [("ARTIST", "First")])])
        mkvmerge_tagged(path, second, [matroska_tag([("ARTIST", "Second"), ("LABEL", "Label")])])
        # mkvmerge gives the second track a new UID (the seed keeps it) and says so in a warning.
        done = subprocess.run(["mkvmerge", "-q", "--deterministic", "7", "-o", path, first, second],
                              capture_output=True)
        if done.returncode not in (0, 1):
            raise RuntimeError("mkvmerge failed: " + done.stdout.decode(errors="replace"))


def write_matroska_translated(path):
    """An artist and its German translation in one untyped tag, as mkvmerge writes them: the first
    value without a language of its own ("und"), the translation with its language and, as mkvmerge
    leaves it unless told otherwise, marked default too."""
    out = path + ".new.mka"
    simples = "".join("<Simple><Name>%s</Name><String>%s</String></Simple>" % pair for pair in MATROSKA_OWN)
    simples += "<Simple><Name>ARTIST</Name><String>Artist</String><TagLanguage>und</TagLanguage></Simple>"
    simples += "<Simple><Name>ARTIST</Name><String>Künstler</String><TagLanguage>ger</TagLanguage></Simple>"
    mkvmerge_tagged(path, out, ["<Tag><Targets></Targets>%s</Tag>" % simples, MATROSKA_ALBUM])
    os.replace(out, path)


def matroska_simple(element):
    out = {"name": element.findtext("Name"), "string": element.findtext("String"),
           "binary": element.findtext("Binary"), "language": element.findtext("TagLanguage"),
           "language_ietf": element.findtext("TagLanguageIETF"), "default": element.findtext("DefaultLanguage")}
    out["nested"] = [matroska_simple(nested) for nested in element.findall("Simple")]
    return out


def dump_matroska(path, values, title):
    """Every simple tag as mkvextract reads it, with its tag's targets: the file's own under their
    names, an album's (level 50 with a type) after "ALBUM/", those bound to a track, edition,
    chapter or attachment after "bound/"."""
    xml = subprocess.run(["mkvextract", path, "tags", "-"], check=True, capture_output=True).stdout
    if not xml.strip():
        return
    for tag in ElementTree.fromstring(xml.decode("utf-8-sig")).findall("Tag"):
        targets = tag.find("Targets")
        fields = {child.tag: child.text for child in (targets if targets is not None else [])}
        bound = any(key.endswith("UID") for key in fields)
        album = fields.get("TargetTypeValue", "50") == "50" and bool(fields.get("TargetType"))
        prefix = "bound/" if bound else "ALBUM/" if album else ""
        for simple in tag.findall("Simple"):
            fields_of_simple = matroska_simple(simple)
            key = "MKV:" + prefix + fields_of_simple["name"]
            values.append(key + "=" + json.dumps([fields, fields_of_simple], ensure_ascii=False, sort_keys=True))
            if key == "MKV:TITLE":
                title.append(key)


# --- Damaged tags: a file tagged as above, then one size field made wrong, as a faulty tool or a cut
# copy leaves it. Other readers still read some of them (mutagen mends a FLAC comment's length).

def write_id3_small(path):
    """A small ID3v2.3 tag: Title, Artist, Album and Comment, as id3v2 or kid3 write one."""
    e = id3.Encoding.UTF16
    write_id3(path, [id3.TIT2(encoding=e, text=["Old Title"]), id3.TPE1(encoding=e, text=["Old Artist"]),
                     id3.TALB(encoding=e, text=["Old Album"]),
                     id3.COMM(encoding=e, lang="eng", desc="", text=["Old Comment"])], 3)


def patch(path, at, data):
    with open(path, "r+b") as f:
        f.seek(at)
        f.write(data)


def id3_frame_too_large(path):
    """The tag's first frame claims 5,000 bytes, more than the whole tag holds."""
    write_id3_small(path)
    patch(path, 10 + 4, struct.pack(">I", 5000))


def id3_size_past_file(path):
    """The tag's header claims 256 MB, far past the end of the file."""
    write_id3_small(path)
    patch(path, 6, b"\x7f\x7f\x7f\x7f")


def ape_size_past_file(path):
    """The APE tag's footer claims 256 MB, far past the start of the file."""
    write_ape(path)
    data = open(path, "rb").read()
    end = len(data)
    if end >= 160 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    if data[end - 32:end - 24] != b"APETAGEX":
        raise ValueError("no APE footer")
    patch(path, end - 32 + 12, struct.pack("<I", 256 * 1024 * 1024))


def flac_comment_block(path, change):
    """The Vorbis comment block's length is `change` bytes off."""
    write_xiph(path)
    data = open(path, "rb").read()
    pos = 4  # after "fLaC"
    while True:
        head = data[pos:pos + 4]
        length = int.from_bytes(head[1:4], "big")
        if head[0] & 0x7F == 4:
            patch(path, pos + 1, (length + change).to_bytes(3, "big"))
            return
        if head[0] & 0x80:
            raise ValueError("no comment block")
        pos += 4 + length


def mp4_atoms(data, start, end):
    """The atoms of data[start:end] as (type, offset, size)."""
    atoms, pos = [], start
    while pos + 8 <= end:
        size = struct.unpack(">I", data[pos:pos + 4])[0]
        atoms.append((data[pos + 4:pos + 8], pos, size))
        pos += size
    return atoms


def mp4_item_list(data):
    """The offsets and sizes of "meta" and "ilst" under moov/udta."""
    moov = next(a for a in mp4_atoms(data, 0, len(data)) if a[0] == b"moov")
    udta = next(a for a in mp4_atoms(data, moov[1] + 8, moov[1] + moov[2]) if a[0] == b"udta")
    meta = next(a for a in mp4_atoms(data, udta[1] + 8, udta[1] + udta[2]) if a[0] == b"meta")
    ilst = next(a for a in mp4_atoms(data, meta[1] + 12, meta[1] + meta[2]) if a[0] == b"ilst")
    return meta, ilst


def mp4_damaged(path, shape):
    """An atom of the item list with a wrong size: its first item 8 bytes too small or running 100
    bytes past the list, or the list itself running 100 bytes past its "meta" atom."""
    write_mp4(path)
    data = open(path, "rb").read()
    meta, ilst = mp4_item_list(data)
    if shape == "ilst":
        patch(path, ilst[1], struct.pack(">I", meta[1] + meta[2] - ilst[1] + 100))
        return
    item = mp4_atoms(data, ilst[1] + 8, ilst[1] + ilst[2])[0]
    size = item[2] - 8 if shape == "small" else ilst[1] + ilst[2] - item[1] + 100
    patch(path, item[1], struct.pack(">I", size))


WRITERS = {
    "id3v24": lambda p: write_id3(p, id3_common(4) + id3_v24_only(), 4),
    "id3v24-plain": lambda p: write_id3(p, id3_common(4) + [id3.TDRC(encoding=3, text=["2004-05-06"])], 4),
    "id3v23": lambda p: write_id3(p, id3_common(3) + id3_v23_only(), 3),
    "id3v24-ape": lambda p: (write_id3(p, id3_common(4) + id3_v24_only(), 4), write_ape(p)),
    "id3v24-ape-odd": lambda p: (write_id3(p, id3_common(4) + id3_v24_only(), 4), write_ape_odd(p)),
    # Written with v2_version=3 but without update_to_v23(): the ID3v2.4 frames stay as they are.
    "id3v23-with-v24": lambda p: write_id3(p, id3_common(3) + id3_v24_only(), 3),
    "id3v24-with-v23": lambda p: write_id3(p, id3_common(4) + id3_v23_only(), 4),
    "ape": write_ape,
    "ape-odd": write_ape_odd,
    "xiph": write_xiph,
    "xiph-odd": write_xiph_odd,
    "mp4": write_mp4,
    "asf": write_asf,
    "asf-artists": write_asf_artists,
    "id3v23-kid3": lambda p: write_id3(p, id3_common(3) + id3_v23_kid3(), 3),
    # eyeD3's dates in an ID3v2.3 tag that holds ID3v2.4 frames too, so that it is saved as ID3v2.4.
    "id3v23-eyed3-with-v24": lambda p: write_id3(
        p, id3_common(3) + [f for f in id3_v24_only() if f.FrameID != "TDOR"] + id3_eyed3_dates(), 3),
    "matroska-one-tag": write_matroska_one_tag,
    "matroska-two-tags": write_matroska_two_tags,
    "matroska-translated": write_matroska_translated,
    "id3v23-small": write_id3_small,
    "damaged-id3-frame": id3_frame_too_large,
    "damaged-id3-size": id3_size_past_file,
    "damaged-ape-size": ape_size_past_file,
    "damaged-flac-long": lambda p: flac_comment_block(p, 3000),
    "damaged-flac-short": lambda p: flac_comment_block(p, -20),
    "damaged-mp4-item-small": lambda p: mp4_damaged(p, "small"),
    "damaged-mp4-item-large": lambda p: mp4_damaged(p, "large"),
    "damaged-mp4-ilst-large": lambda p: mp4_damaged(p, "ilst"),
}


def dump(path):
    values, title, version = [], [], 0
    extension = extension_of(path)
    if extension in ("mp3", "aac", "aiff", "wav", "tta", "dsf", "dff"):
        version = dump_id3(path, values, title)
    if extension in ("mp3", "mpc", "ape", "wv", "tta"):
        dump_ape(path, values, title)
    if extension in ("flac", "ogg", "oga", "opus", "spx"):
        dump_xiph(path, values, title)
    if extension in ("m4a", "m4b", "mp4"):
        dump_mp4(path, values, title)
    if extension in ("wma", "asf"):
        dump_asf(path, values, title)
    if extension in ("mka", "mkv", "webm"):
        dump_matroska(path, values, title)
    return {"values": sorted(values), "title": sorted(set(title)), "id3": version}


def write_large_cover(path, size):
    # A JPEG signature, then bytes that do not compress (some taggers compress nothing, but the
    # file's size is the point).
    data = (b"\xff\xd8\xff\xe0" + os.urandom(size))[:size]
    audio = mutagen.File(path)
    if audio.tags is None:
        audio.add_tags()
    if isinstance(audio, MP4):
        audio.tags["covr"] = [MP4Cover(data, imageformat=MP4Cover.FORMAT_JPEG)]
    elif isinstance(audio, FLAC):
        audio.add_picture(xiph_picture(data, "image/jpeg", 3))
    else:
        audio.tags.append(("METADATA_BLOCK_PICTURE",
                           base64.b64encode(xiph_picture(data, "image/jpeg", 3).write()).decode("ascii")))
    audio.save()


def main():
    if sys.argv[1] == "write":
        WRITERS[sys.argv[2]](sys.argv[3])
    elif sys.argv[1] == "cover":
        write_large_cover(sys.argv[2], int(sys.argv[3]))
    else:
        json.dump(dump(sys.argv[2]), sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()

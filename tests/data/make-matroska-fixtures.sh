#!/usr/bin/env bash
# Makes the Matroska and WebM fixtures the Matroska tag writer is tested on, beside tagged.mka
# (make-ffmpeg-tagged.py): FFmpeg's layout (tags before the clusters, titled segment, CRC-32
# elements) in a video file and in WebM, and mkvmerge's (tags after the cues at the end, a
# chapter, an attachment, album and track targets). Deterministic: ffmpeg with bitexact,
# mkvmerge with a fixed seed. Needs ffmpeg and mkvmerge (scripts/fixture-tools).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
tagset=(-metadata "title=Tagged Title" -metadata "artist=Tagged Artist" -metadata "album=Tagged Album"
  -metadata "track=3/12" -metadata "date=2001" -metadata "genre=Jazz" -metadata "comment=Tagged comment"
  -metadata "album_artist=Tagged Album Artist" -metadata "disc=1/2")
bits=(-map_metadata -1 -fflags +bitexact -flags +bitexact)

# A 16x16 picture (FFV1) twice a second beside the quiet 8 kHz tone.
ff -f lavfi -i "testsrc2=size=16x16:rate=2" -i tone.mka -t 0.5 -map 0:v -map 1:a -c:v ffv1 \
  -c:a copy "${bits[@]}" "${tagset[@]}" tagged.mkv
# WebM holds Opus (or Vorbis) only.
ff -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 0.5 -ac 1 -c:a libopus -b:a 12k \
  "${bits[@]}" "${tagset[@]}" tagged.webm

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/tags.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Tags>
  <Tag><Targets><TargetTypeValue>50</TargetTypeValue><TargetType>ALBUM</TargetType></Targets>
    <Simple><Name>TITLE</Name><String>Chaptered Album</String></Simple>
    <Simple><Name>ARTIST</Name><String>Chaptered Band</String></Simple>
  </Tag>
  <Tag><Targets><TargetTypeValue>30</TargetTypeValue></Targets>
    <Simple><Name>TITLE</Name><String>Chaptered Title</String></Simple>
    <Simple><Name>PART_NUMBER</Name><String>4</String></Simple>
    <Simple><Name>ENCODER_SETTINGS</Name><String>kept as it is</String></Simple>
  </Tag>
</Tags>
XML
printf 'CHAPTER01=00:00:00.000\nCHAPTER01NAME=Intro\nCHAPTER02=00:00:00.250\nCHAPTER02NAME=Second\n' \
  >"$work/chapters.txt"
mkvmerge -q --deterministic 7 -o chapters.mka --global-tags "$work/tags.xml" --chapters "$work/chapters.txt" \
  --attachment-mime-type image/jpeg --attach-file cover.jpg tone.mka
# WebM with no Tags element at all, as browsers and mkvmerge without statistics write it.
mkvmerge -q --deterministic 7 --webm -o bare.webm --no-global-tags --no-track-tags \
  --disable-track-statistics-tags tagged.webm

# Covers beside other attachments. cover.png is the PNG cover the tests set; the "font" is bytes
# of our own that must come back as they are. attached.mka holds a font, a small cover first and
# the cover after it (the cover is the picture, not the first image); attached.mkv a font and a
# picture not named as a cover (the first image is the picture).
ff -f lavfi -i "color=c=red:size=8x8" -frames:v 1 -fflags +bitexact -flags +bitexact cover.png
printf 'not a real font, kept byte for byte\n%.0s' 1 2 3 4 5 6 7 8 >"$work/font.ttf"
printf 'liner notes\n' >"$work/notes.txt"
cp cover.png "$work/small_cover.png"
cp cover.png "$work/front.png"
mkvmerge -q --deterministic 7 -o attached.mka \
  --attachment-mime-type application/x-truetype-font --attach-file "$work/font.ttf" \
  --attachment-mime-type image/png --attach-file "$work/small_cover.png" \
  --attachment-mime-type image/jpeg --attach-file cover.jpg \
  --attachment-mime-type text/plain --attach-file "$work/notes.txt" tone.mka
mkvmerge -q --deterministic 7 -o attached.mkv \
  --attachment-mime-type application/x-truetype-font --attach-file "$work/font.ttf" \
  --attachment-mime-type image/png --attach-file "$work/front.png" tagged.mkv
# Tags as mkvmerge and other taggers mark them: the track's level named "TRACK", the album's
# "ALBUM", a value in two languages (the default one not first), a nested simple tag under a value,
# and a tag bound to the audio track's UID, which is no value of the file's.
cat >"$work/typed.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Tags>
  <Tag><Targets><TargetTypeValue>30</TargetTypeValue><TargetType>TRACK</TargetType></Targets>
    <Simple><Name>TITLE</Name><String>Alter Typed Titel</String><TagLanguage>ger</TagLanguage>
      <DefaultLanguage>0</DefaultLanguage></Simple>
    <Simple><Name>TITLE</Name><String>Old Typed Track Title</String><TagLanguage>eng</TagLanguage>
      <DefaultLanguage>1</DefaultLanguage></Simple>
    <Simple><Name>ARTIST</Name><String>Typed Artist</String>
      <Simple><Name>SORT_WITH</Name><String>Artist, Typed</String></Simple></Simple>
  </Tag>
  <Tag><Targets><TargetTypeValue>50</TargetTypeValue><TargetType>ALBUM</TargetType></Targets>
    <Simple><Name>TITLE</Name><String>Typed Album</String><TagLanguage>eng</TagLanguage>
      <Simple><Name>SORT_WITH</Name><String>Album, Typed</String></Simple></Simple>
    <Simple><Name>TITLE</Name><String>Getipptes Album</String><TagLanguage>ger</TagLanguage>
      <DefaultLanguage>0</DefaultLanguage></Simple>
  </Tag>
</Tags>
XML
cat >"$work/bound.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Tags>
  <Tag><Targets><TargetTypeValue>30</TargetTypeValue></Targets>
    <Simple><Name>TITLE</Name><String>Bound Track Title</String></Simple>
  </Tag>
</Tags>
XML
mkvmerge -q --deterministic 7 -o typed.mka --global-tags "$work/typed.xml" --tags "0:$work/bound.xml" \
  --disable-track-statistics-tags tone.mka

# Segments whose size field says 0, or less than the elements after it hold, as writers leave it
# when they never come back to set it: FFmpeg and mkvinfo read those elements as the segment's.
# The size field keeps its width; only its value changes.
python3 - <<'PY'
def patch(source, target, size_of):
    data = bytearray(open(source, "rb").read())
    at = data.index(bytes.fromhex("18538067")) + 4
    width = 8 - data[at].bit_length() + 1
    size = size_of(int.from_bytes(data[at:at + width], "big") & ((1 << (7 * width)) - 1))
    data[at:at + width] = (size | (1 << (7 * width))).to_bytes(width, "big")
    open(target, "wb").write(bytes(data))

patch("tagged.webm", "segment-zero.webm", lambda size: 0)
patch("chapters.mka", "segment-zero.mka", lambda size: 0)
patch("tagged.webm", "segment-short.webm", lambda size: size // 3)

# Shapes the writer's fuzzing found, each a save that said "saved" while FFmpeg did not read the
# new values: a segment of size 0 followed by bytes that are no element; a tag's TrackUID cut to
# no bytes, leaving the rest of its targets damaged; a seek entry damaged, so that FFmpeg gives
# up the seek head and never finds the tags behind the clusters.
def rewrite(source, target, change):
    data = bytearray(open(source, "rb").read())
    change(data)
    open(target, "wb").write(bytes(data))

def junk(data):
    at = data.index(bytes.fromhex("18538067")) + 4
    data[at:at + 8] = bytes.fromhex("0100000000000000")
    data[at + 8:at + 72] = bytes(64)

def cut_uid(data):
    at = data.index(bytes.fromhex("63c588"))
    data[at + 2] = 0x80

def damage_seek(data):
    at = data.index(bytes.fromhex("53ab841c53bb6b")) + 6
    data[at:at + 8] = b"256color"

rewrite("chapters.mka", "segment-junk.mka", junk)
rewrite("tagged.webm", "damaged-targets.webm", cut_uid)
rewrite("chapters.mka", "damaged-seek-entry.mka", damage_seek)
PY

# Attachments named as covers that are no pictures (a PDF, a text, bytes of no picture format)
# beside a picture that is no cover and the cover itself: a cover save replaces only the last.
# photo-only.mka holds a picture that is not named as a cover, and nothing else.
printf '%%PDF-1.4\n%% not a picture\n' >"$work/cover.pdf"
printf 'cover text, kept\n' >"$work/cover.txt"
printf 'cover bytes\x00\x01\x02, kept\n' >"$work/cover.bin"
cp cover.png "$work/photo.png"
mkvmerge -q --deterministic 7 -o covers-mixed.mka \
  --attachment-mime-type application/pdf --attach-file "$work/cover.pdf" \
  --attachment-mime-type text/plain --attach-file "$work/cover.txt" \
  --attachment-mime-type application/octet-stream --attach-file "$work/cover.bin" \
  --attachment-mime-type image/png --attach-file "$work/photo.png" \
  --attachment-mime-type image/jpeg --attach-file cover.jpg \
  --attachment-mime-type application/x-truetype-font --attach-file "$work/font.ttf" tone.mka
mkvmerge -q --deterministic 7 -o photo-only.mka \
  --attachment-mime-type image/png --attach-file "$work/photo.png" tone.mka

# Saves whose second half used to be refused after the first was written: a seek entry whose
# SeekPosition ID lost its first byte, and a segment whose size field is 3 bytes wide (positions
# count from the segment's data, so the narrower field moves nothing they point at).
python3 - <<'PY'
data = bytearray(open("chapters.mka", "rb").read())
cues = data.index(bytes.fromhex("53ab841c53bb6b")) + 7
assert data[cues:cues + 2] == bytes.fromhex("53ac")
data[cues] = 0x13
open("damaged-seek-position.mka", "wb").write(bytes(data))

data = bytearray(open("chapters.mka", "rb").read())
at = data.index(bytes.fromhex("18538067")) + 4
assert data[at] == 0x01
size = int.from_bytes(data[at + 1:at + 8], "big")
data[at:at + 8] = (size | (1 << 21)).to_bytes(3, "big")
open("segment-narrow.mka", "wb").write(bytes(data))
PY

# A JPEG cover whose MIME type says only bytes: FFmpeg shows no picture for it, our reader sees a
# JPEG by its bytes.
mkvmerge -q --deterministic 7 -o cover-untyped.mka \
  --attachment-mime-type application/octet-stream --attach-file cover.jpg tone.mka

# WebM holding Vorbis whose track entry is damaged: ten bytes over its CodecPrivate's size and first
# bytes. FFmpeg shows none of the file's attachments; mkvmerge and mkvextract find them all.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 0.5 -ac 1 -c:a libvorbis -q:a 0 \
  "${bits[@]}" -metadata "title=Damaged Track" "$work/vorbis.webm"
python3 - "$work/vorbis.webm" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
private = data.index(bytes.fromhex("63a2"), data.index(bytes.fromhex("1654ae6b")))
assert data[data.index(b"A_VORBIS") - 2] == 0x86
data[private + 2:private + 12] = b"\xaa" * 10
open("damaged-track.webm", "wb").write(bytes(data))
PY

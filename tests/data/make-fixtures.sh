#!/usr/bin/env bash
# Remakes the audio fixtures in this folder (listed in README.md): small untagged tone.*
# files in every format the tag back-ends read, tagged.* copies tagged by an independent
# tagger (mutagen), a few broken files, and fixtures.json describing them for the tests.
#
# The fixtures are committed; remaking them needs the tools scripts/fixture-tools installs.
# Every step is deterministic, so running this again gives byte-identical files.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

# Debian's own Python has mutagen; the python3 first on PATH may be another one.
PY=/usr/bin/python3

missing=()
for tool in ffmpeg ffprobe sox lame flac oggenc opusenc speexenc wavpack mpcenc jmac mkvmerge; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
"$PY" -c 'import mutagen' 2>/dev/null || missing+=("python3-mutagen")
if [ ${#missing[@]} -ne 0 ]; then
  echo "make-fixtures.sh: missing ${missing[*]}; run scripts/fixture-tools first" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# -nostdin: ffmpeg otherwise reads keys from the terminal (or from a pipe it should not).
# bitexact drops the encoder version strings and random ids that differ between runs.
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
ffbits=(-map_metadata -1 -fflags +bitexact -flags:a +bitexact)

# Two sources: lossy codecs get the usual 44.1 kHz stereo, lossless containers a quiet
# 8 kHz mono tone so that even uncompressed WAV/AIFF stay near 8 KB. sox -R: no random dither.
src44="$work/src44.wav"
src8="$work/src8.wav"
sox -R -n -r 44100 -c 2 -b 16 "$src44" synth 0.5 sine 440 sine 660 vol 0.3
sox -R -n -r 8000 -c 1 -b 16 "$src8" synth 0.5 sine 440 vol 0.05

rm -f tone.* tone-alac.m4a tagged.* tagged-info.wav truncated.* not-audio.mp3 packet-size-overflow.mpc packet-size-wraps.mpc empty.flac cover.jpg \
  damaged-picture.* joined-fields.ogg rich-multi.wma
rm -f long.* long-*.mp3 long-*.m4a long-*.oga long-*.mka long-fixtures.json

# Front cover: a 16x16 JPEG.
ff -f lavfi -i "testsrc2=size=16x16:rate=1" -frames:v 1 -map_metadata -1 \
  -fflags +bitexact -flags:v +bitexact -q:v 5 cover.jpg

# Lossy formats, 44.1 kHz stereo.
lame --quiet --noreplaygain --cbr -b 64 --resample 44.1 "$src44" tone.mp3
oggenc --quiet --serial 1 -q 0 -o tone.ogg "$src44"
opusenc --quiet --serial 1 --bitrate 32 "$src44" tone.opus
mpcenc --silent --overwrite --thumb "$src44" tone.mpc
ff -i "$src44" -c:a aac -b:a 64k -movflags +faststart "${ffbits[@]}" tone.m4a
ff -i "$src44" -c:a aac -b:a 64k "${ffbits[@]}" -f adts tone.aac
ff -i "$src44" -c:a wmav2 -b:a 64k "${ffbits[@]}" tone.wma

# Speex is narrowband speech: 8 kHz mono. speexenc picks a random Ogg serial number,
# so the pages are renumbered to serial 1.
speexenc -n "$src8" "$work/tone.spx" 2>/dev/null
"$PY" renumber-ogg.py "$work/tone.spx" tone.spx

# Lossless formats, 8 kHz mono.
flac --silent --force --padding=512 -o tone.flac "$src8"
flac --silent --force --ogg --serial-number=1 --padding=512 -o tone.oga "$src8"
wavpack -q -y "$src8" -o tone.wv
ff -i "$src8" -c:a tta "${ffbits[@]}" tone.tta
ff -i "$src8" -c:a alac -movflags +faststart "${ffbits[@]}" tone-alac.m4a
ff -i "$src8" -c:a flac "${ffbits[@]}" tone.mka
ff -i "$src8" -c:a pcm_s16be "${ffbits[@]}" tone.aiff
ff -i "$src8" -c:a pcm_s16le "${ffbits[@]}" tone.wav
# Monkey's Audio: JMAC is Debian's only encoder ("c2" = normal compression).
jmac c2 "$src8" tone.ape >/dev/null
"$PY" gen-shorten.py "$src8" tone.shn

# Formats no Debian tool writes: generators of ours.
"$PY" gen-dsd.py .
"$PY" gen-modules.py .

# Files of several seconds, so that a length in whole seconds is not zero: one per back-end
# family, small through low rates, mono or few bits. Lossy mono and stereo sources are a
# sweep over pink noise (so VBR encoders do vary the frame size), lossless ones the quiet tone.
long22m="$work/long22m.wav"
long22s="$work/long22s.wav"
long44="$work/long44.wav"
long8m="$work/long8m.wav"
long8s="$work/long8s.wav"
sox -R -n -r 22050 -c 1 -b 16 "$long22m" synth 6.4 sine 200-3000 synth 6.4 pinknoise mix vol 0.2
sox -R -n -r 22050 -c 2 -b 16 "$long22s" \
  synth 6.4 sine 200-3000 sine 3000-200 synth 6.4 pinknoise mix vol 0.2
sox -R -n -r 44100 -c 2 -b 16 "$long44" synth 6.4 sine 440 sine 660 vol 0.3
sox -R -n -r 8000 -c 1 -b 16 "$long8m" synth 5.3 sine 440 vol 0.05
sox -R -n -r 8000 -c 2 -b 16 "$long8s" synth 5.3 sine 440 sine 550 vol 0.05

# MP3 both ways: VBR with a Xing header, and CBR without one (-t; at 32 kbit/s the frames
# are too small for it anyway), whose length comes from the file size.
lame --quiet --noreplaygain -V 9 "$long22m" long-vbr.mp3
lame --quiet --noreplaygain --cbr -b 32 --resample 22.05 -t "$long22s" long-cbr.mp3
oggenc --quiet --serial 1 -q 0 -o long.ogg "$long22m"
opusenc --quiet --serial 1 --bitrate 16 "$long22s" long.opus
speexenc -n "$long8m" "$work/long.spx" 2>/dev/null
"$PY" renumber-ogg.py "$work/long.spx" long.spx
# Musepack takes only 32 kHz and up.
mpcenc --silent --overwrite --thumb "$long44" long.mpc
ff -i "$long22s" -c:a aac -b:a 24k -movflags +faststart "${ffbits[@]}" long.m4a
ff -i "$long22m" -c:a aac -b:a 24k "${ffbits[@]}" -f adts long.aac
ff -i "$long22m" -c:a wmav2 -b:a 32k "${ffbits[@]}" long.wma
flac --silent --force --padding=512 -o long.flac "$long8m"
wavpack -q -y "$long8s" -o long.wv
ff -i "$long8s" -c:a tta "${ffbits[@]}" long.tta
# JMAC's mono files come out larger than the PCM; its stereo ones are half the size.
jmac c2 "$long8s" long.ape >/dev/null
ff -i "$long8m" -c:a flac "${ffbits[@]}" long.mka
"$PY" gen-shorten.py "$long8m" long.shn
# 8-bit PCM halves the uncompressed files.
ff -i "$long8m" -c:a pcm_u8 "${ffbits[@]}" long.wav
ff -i "$long8m" -c:a pcm_s8 "${ffbits[@]}" long.aiff
"$PY" gen-dsd.py --long .
# Files whose declared rate or length is not the audio's: ALAC by FFmpeg (the PCM rate in its
# cookie's average), VBR MP3 without a Xing frame (its first frame's rate is not the stream's), the
# same VBR stream in Matroska by mkvmerge (with its statistics) and by FFmpeg (without), and FLAC
# in Ogg by FFmpeg (its stream header counts no samples).
lame --quiet --noreplaygain -V 2 -t "$long22m" long-noxing.mp3
lame --quiet --noreplaygain -V 2 "$long22m" "$work/long-v2.mp3"
ff -i "$work/long-v2.mp3" -c:a copy "${ffbits[@]}" long-mp3-ffmpeg.mka
mkvmerge -q --deterministic 7 -o long-mp3-mkvmerge.mka "$work/long-v2.mp3"
ff -i "$long8s" -c:a alac "${ffbits[@]}" long-alac.m4a
ff -i "$long8m" -c:a flac "${ffbits[@]}" -f ogg long-ffmpeg.oga
# What FFmpeg says of them, for the tests to compare the back-ends with.
"$PY" describe-long.py . > long-fixtures.json

# Tagged copies (mutagen), then the table the tests read.
"$PY" tag-fixtures.py .
# Files that carry what the program does not show, MP4 atom layouts, and tags of the formats
# only FFmpeg reads (each script writes into its own folder).
"$PY" make-rich-fixtures.py
# Damaged pictures TagLib drops while reading, and a Windows Media file with several values for
# one name.
"$PY" make-record-fixtures.py
"$PY" make-mp4-variants.py
"$PY" make-ffmpeg-tagged.py
# Matroska and WebM as FFmpeg and mkvmerge lay them out, for the Matroska tag writer.
bash make-matroska-fixtures.sh

# A small preset tree in the settings store's node record, built byte by byte.
"$PY" make-preset-record.py preset-record.bin

# Broken files for the robustness tests.
head -c 600 tagged.mp3 > truncated.mp3
head -c 200 tagged.flac > truncated.flac
printf 'This is a text file, not MPEG audio.\n' > not-audio.mp3
# A Musepack packet whose size of nine seven-bit groups (2^63 - 1) overflowed a sum (found by fuzzing).
printf 'MPCKSH\xff\xff\xff\xff\xff\xff\xff\xff\xff' > packet-size-overflow.mpc
# One of fourteen groups, whose data size wrapped below zero in TagLib's sum (found by fuzzing).
printf 'MPCKSH\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xffS\x00\x0f\xff' > packet-size-wraps.mpc
: > empty.flac

"$PY" tag-fixtures.py --describe . > fixtures.json

# Decoder fixtures (decode/): a WAV with distinct channels and its MP3, FLAC, Ogg, Opus and WMA.
bash make-decode-fixtures.sh

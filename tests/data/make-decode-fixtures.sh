#!/usr/bin/env bash
# Remakes the decoder fixtures in decode/: a WAV of 24017 stereo frames at 48 kHz whose left
# channel (440 Hz, loud) and right channel (1250 Hz, quiet) differ, and the same audio as MP3
# (with LAME's gapless tag), FLAC, Ogg Vorbis, Opus and WMA. Deterministic: running it again
# gives the same bytes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/decode"
mkdir -p "$out"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
ffbits=(-map_metadata -1 -fflags +bitexact -flags:a +bitexact)

sox -R -n -r 48000 -c 2 -b 16 "$out/source.wav" synth 24017s sine 440 sine 1250 remix 1v0.5 2v0.1
lame --quiet --noreplaygain -V 5 "$out/source.wav" "$out/source.mp3"
flac --silent --force --best -o "$out/source.flac" "$out/source.wav"
oggenc --quiet --serial 1 -q 2 -o "$out/source.ogg" "$out/source.wav"
opusenc --quiet --serial 1 --bitrate 48 "$out/source.wav" "$out/source.opus"
ff -i "$out/source.wav" "${ffbits[@]}" -c:a wmav2 -b:a 128k "$out/source.wma"

# Videos whose picture (10 s) runs longer than their sound (8.5 s of 440 Hz, 8 kHz mono): the
# soundtrack converts to its own length. ASF gives every stream the file's length; MP4 gives
# each track its own.
clip=(-f lavfi -i "color=c=blue:size=16x16:rate=1" -f lavfi -i "sine=frequency=440:sample_rate=8000"
      -t 10 -filter_complex "[1:a]atrim=0:8.5[a]" -map 0:v -map "[a]" -ac 1 "${ffbits[@]}" -flags:v +bitexact)
ff "${clip[@]}" -c:v wmv2 -b:v 4k -c:a wmav2 -b:a 24k "$out/clip-wmv2-wma.wmv"
ff "${clip[@]}" -c:v mpeg4 -b:v 4k -c:a aac -b:a 8k "$out/clip-mpeg4-aac.mp4"

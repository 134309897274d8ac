#!/usr/bin/python3
"""Prints, as JSON, what FFmpeg says of the long.* and long-*.* fixtures, for the test
that compares the back-ends' audio properties with it (tests/media/AudioPropertiesTest.cpp).

Per file: codec, sample rate, channels, and
- duration: seconds of audio FFmpeg decodes (samples / rate). ffprobe's container figure is
  kept as container_duration, but it is an estimate for ADTS AAC, absent for Shorten and
  wrong for Musepack SV8 (FFmpeg 5.1 says 5.0 s of a 6.4 s file), so the tests use this one;
- bit_rate_kbps: three figures, where ffprobe has them: "stream" (the codec's own: the
  nominal rate for Vorbis, the frame rate for CBR), "container" (file size * 8 / container
  duration) and "payload" (the audio packets' bytes * 8 / duration, no headers or container).

Usage: describe-long.py FOLDER
"""

import glob
import json
import os
import subprocess
import sys


def run(args):
    return subprocess.run(args, check=True, capture_output=True, stdin=subprocess.DEVNULL).stdout


def ffprobe(path, entries):
    return json.loads(run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                           entries, "-of", "json", path]))


def kbps(bits_per_second):
    return None if bits_per_second is None else round(float(bits_per_second) / 1000, 2)


def describe(path):
    info = ffprobe(path, "format=duration,bit_rate:stream=codec_name,sample_rate,channels,bit_rate")
    stream, container = info["streams"][0], info.get("format", {})
    rate, channels = int(stream["sample_rate"]), int(stream["channels"])
    # Decoded to 16-bit mono at the stream's own rate: two bytes a sample.
    pcm = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le",
               "-ac", "1", "-"])
    duration = len(pcm) / 2 / rate
    packets = ffprobe(path, "packet=size")["packets"]
    payload = sum(int(p["size"]) for p in packets) * 8 / duration
    if stream["codec_name"].startswith("dsd_"):
        rate *= 8  # FFmpeg counts DSD in bytes per second; the 1-bit rate is 8 times that
    container_duration = container.get("duration")
    return {
        "file": os.path.basename(path),
        "codec": stream["codec_name"],
        "sample_rate": rate,
        "channels": channels,
        "duration": round(duration, 3),
        "container_duration": None if container_duration is None else round(float(container_duration), 3),
        "bit_rate_kbps": {
            "stream": kbps(stream.get("bit_rate")),
            "container": kbps(container.get("bit_rate")),
            "payload": kbps(payload),
        },
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    names = sorted(glob.glob(os.path.join(folder, "long.*")) +
                   glob.glob(os.path.join(folder, "long-*.*")))
    files = [describe(p) for p in names if not p.endswith(".json")]
    json.dump({"long": files}, sys.stdout, indent=2)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()

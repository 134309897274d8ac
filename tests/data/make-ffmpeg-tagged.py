#!/usr/bin/python3
"""Tags copies of tone.mka, tone.shn and tone.aac for the back-ends that read through FFmpeg.

    make-ffmpeg-tagged.py            # from any folder; reads and writes tests/data/

  tagged.mka  tone.mka remuxed by ffmpeg with the tag set as Matroska tags and cover.jpg as an
              attachment (ffmpeg -fflags +bitexact, so the file is the same on every run)
  tagged.shn  tone.shn with an ID3v2.4 tag in front (mutagen), which FFmpeg reads
  tagged.aac  tone.aac with an ID3v2.4 tag and cover in front (mutagen)

Needs ffmpeg (scripts/fixture-tools) and mutagen.
"""

import os
import shutil
import subprocess

from mutagen.id3 import (APIC, COMM, ID3, TALB, TCOM, TCON, TDRC, TIT2, TPE1, TPE2, TPOS, TRCK,
                         USLT, PictureType)

HERE = os.path.dirname(os.path.abspath(__file__))
TAG_SET = {
    "title": "Tagged Title",
    "artist": "Tagged Artist",
    "album": "Tagged Album",
    "track": "3/12",
    "date": "2001",
    "genre": "Jazz",
    "comment": "Tagged comment",
    "album_artist": "Tagged Album Artist",
    "composer": "Dvořák Æsir",
    "disc": "1/2",
    "lyrics": "First line\nSecond line",
}


def path(name):
    return os.path.join(HERE, name)


def tag_mka():
    args = ["ffmpeg", "-v", "error", "-y", "-i", path("tone.mka"), "-map", "0", "-c", "copy",
            "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact"]
    for key, value in TAG_SET.items():
        args += ["-metadata", "%s=%s" % (key, value)]
    args += ["-attach", path("cover.jpg"), "-metadata:s:t", "mimetype=image/jpeg",
             "-metadata:s:t", "filename=cover.jpg", path("tagged.mka")]
    subprocess.run(args, check=True)


def tag_id3(source, target, with_cover):
    shutil.copyfile(path(source), path(target))
    tags = ID3()
    tags.add(TIT2(encoding=3, text=TAG_SET["title"]))
    tags.add(TPE1(encoding=3, text=TAG_SET["artist"]))
    tags.add(TALB(encoding=3, text=TAG_SET["album"]))
    tags.add(TRCK(encoding=3, text=TAG_SET["track"]))
    tags.add(TDRC(encoding=3, text=TAG_SET["date"]))
    tags.add(TCON(encoding=3, text=TAG_SET["genre"]))
    tags.add(COMM(encoding=3, lang="eng", desc="", text=TAG_SET["comment"]))
    tags.add(TPE2(encoding=3, text=TAG_SET["album_artist"]))
    tags.add(TCOM(encoding=3, text=TAG_SET["composer"]))
    tags.add(TPOS(encoding=3, text=TAG_SET["disc"]))
    tags.add(USLT(encoding=3, lang="eng", desc="", text=TAG_SET["lyrics"]))
    if with_cover:
        with open(path("cover.jpg"), "rb") as f:
            tags.add(APIC(encoding=0, mime="image/jpeg", type=PictureType.COVER_FRONT, desc="",
                          data=f.read()))
    tags.save(path(target), v2_version=4, padding=lambda info: 256)


def main():
    tag_mka()
    tag_id3("tone.shn", "tagged.shn", False)
    tag_id3("tone.aac", "tagged.aac", True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes small BIN/CUE disc images for the CD drive tests into the given folder.

Every audio sector at absolute sector s holds 588 stereo frames whose left sample is s and whose
right sample is the frame's index in the sector, so a test can tell from any byte which sector
it came from. The images are made at test time (a few megabytes each) and are the same on every
run. Each cue sheet names its bin file by the cue's own base name, which is where libcdio looks.

Variants:
  plain       three audio tracks from sector 0
  offset      a one-second pre-gap before track 1, so track 1 starts at sector 75
  first3      tracks numbered 3 to 5
  flags       audio tracks with pre-emphasis and digital-copy flags
  data        two audio tracks and a MODE1 data track
"""
import struct
import sys
from pathlib import Path

SECTOR = 2352
FRAMES_PER_SECTOR = 588
TRACK_SECTORS = [150, 188, 226]  # 2, 2.5 and about 3 seconds


def audio_sector(lsn):
    values = []
    for i in range(FRAMES_PER_SECTOR):
        values.append(lsn)
        values.append(i)
    return struct.pack('<%dh' % (2 * FRAMES_PER_SECTOR), *values)


def data_sector(lsn):
    # Sync pattern, header (minute, second, frame of lsn + 150, mode 1), then zero user data.
    msf = lsn + 150
    header = bytes([msf // 4500, (msf // 75) % 60, msf % 75, 1])
    body = bytes([0x00] + [0xFF] * 10 + [0x00]) + header
    return body + bytes(SECTOR - len(body))


def msf(sectors):
    return '%02d:%02d:%02d' % (sectors // 4500, (sectors // 75) % 60, sectors % 75)


def write_image(folder, name, tracks, lead=0):
    """tracks: list of (number, kind, sectors, flags); lead: audio sectors before track 1."""
    bin_path = folder / (name + '.bin')
    lines = ['FILE "%s.bin" BINARY' % name]
    lsn = 0
    with open(bin_path, 'wb') as out:
        for index, (number, kind, count, flags) in enumerate(tracks):
            lines.append('  TRACK %02d %s' % (number, kind))
            if flags:
                lines.append('    FLAGS ' + flags)
            if index == 0 and lead:
                lines.append('    INDEX 00 00:00:00')
                for _ in range(lead):
                    out.write(audio_sector(lsn))
                    lsn += 1
            lines.append('    INDEX 01 ' + msf(lsn))
            for _ in range(count):
                out.write(audio_sector(lsn) if kind == 'AUDIO' else data_sector(lsn))
                lsn += 1
    (folder / (name + '.cue')).write_text('\n'.join(lines) + '\n')


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: gen-cd-images.py FOLDER')
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    audio = [(n + 1, 'AUDIO', count, '') for n, count in enumerate(TRACK_SECTORS)]
    write_image(folder, 'plain', audio)
    write_image(folder, 'offset', audio, lead=75)
    write_image(folder, 'first3', [(n + 2, kind, c, f) for n, kind, c, f in audio])
    write_image(folder, 'flags', [(1, 'AUDIO', 150, 'PRE'), (2, 'AUDIO', 188, 'DCP'), (3, 'AUDIO', 226, 'DCP PRE')])
    write_image(folder, 'data', [(1, 'AUDIO', 150, ''), (2, 'AUDIO', 188, ''), (3, 'MODE1/2352', 226, '')])


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes tiny tracker modules (tone.mod, tone.s3m, tone.it, tone.xm) into a folder.

No Debian tool writes tracker modules, so these are built byte by byte: one short looped
8-bit sine sample, one pattern that plays it for eight rows and breaks, and the title
"Module Title" in each header.  The sample name doubles as the comment TagLib reports.

Usage: gen-modules.py OUTPUT_DIR
"""

import math
import os
import struct
import sys

TITLE = b"Module Title"
SAMPLE_NAME = b"Sine sample"
SAMPLE_LEN = 32  # one period, looped

ROWS = 64
PLAYED_ROWS = 8  # a pattern break on the last played row keeps the song short


def sine_s8():
    """One period of a sine as signed 8-bit values."""
    return [int(round(100 * math.sin(2 * math.pi * i / SAMPLE_LEN))) for i in range(SAMPLE_LEN)]


def pad(data, size):
    assert len(data) <= size
    return data + b"\0" * (size - len(data))


def align16(buf):
    while len(buf) % 16:
        buf.append(0)


def make_mod():
    out = bytearray(pad(TITLE, 20))
    # 31 sample headers: only the first one holds data.
    for i in range(31):
        if i == 0:
            out += pad(SAMPLE_NAME, 22)
            out += struct.pack(">HBBHH", SAMPLE_LEN // 2, 0, 64, 0, SAMPLE_LEN // 2)
        else:
            out += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([1, 127]) + pad(b"\0", 128) + b"M.K."
    period = 428  # C-2 in ProTracker terms
    for row in range(ROWS):
        for ch in range(4):
            sample, effect, param, per = 0, 0, 0, 0
            if row == 0 and ch == 0:
                sample, per = 1, period
            elif row == 0 and ch == 1:
                effect, param = 0xF, 3  # speed 3
            elif row == PLAYED_ROWS - 1 and ch == 1:
                effect, param = 0xD, 0  # pattern break: the song ends here
            out += bytes([(sample & 0xF0) | (per >> 8), per & 0xFF,
                          ((sample & 0x0F) << 4) | effect, param])
    out += bytes(v & 0xFF for v in sine_s8())
    return bytes(out)


def make_s3m():
    orders = bytes([0, 255])
    out = bytearray(pad(TITLE, 28))
    out += bytes([0x1A, 16, 0, 0])
    # orders, instruments, patterns, flags, tracker version, unsigned samples
    out += struct.pack("<HHHHHH", len(orders), 1, 1, 0, 0x1320, 2)
    out += b"SCRM"
    # global volume, speed, tempo, stereo master volume, ultraclick, no pan table
    out += bytes([64, 3, 125, 0x80 | 48, 16, 0]) + b"\0" * 8 + struct.pack("<H", 0)
    channels = bytes([0, 8]) + bytes([255] * 30)  # left 1, right 1, rest unused
    out += channels
    assert len(out) == 96
    out += orders
    ins_ptr_pos = len(out)
    out += b"\0\0"  # instrument parapointer
    pat_ptr_pos = len(out)
    out += b"\0\0"  # pattern parapointer
    align16(out)

    ins_pos = len(out)
    ins = bytearray()
    ins += bytes([1]) + pad(b"SINE.SMP", 12)
    ins += b"\0\0\0"  # sample data parapointer, filled in below
    ins += struct.pack("<IIIBBBBI", SAMPLE_LEN, 0, SAMPLE_LEN, 64, 0, 0, 1, 8363)
    ins += b"\0" * 12 + pad(SAMPLE_NAME, 28) + b"SCRS"
    assert len(ins) == 80
    out += ins
    align16(out)

    pat_pos = len(out)
    rows = bytearray()
    for row in range(ROWS):
        if row == 0:
            rows += bytes([0 | 32, 0x40, 1])  # channel 0: C-4, instrument 1
            rows += bytes([1 | 128, 1, 3])  # channel 1: A03 (speed 3)
        elif row == PLAYED_ROWS - 1:
            rows += bytes([1 | 128, 3, 0])  # channel 1: C00 (pattern break)
        rows.append(0)
    out += struct.pack("<H", len(rows) + 2) + rows
    align16(out)

    data_pos = len(out)
    out += bytes((v + 128) & 0xFF for v in sine_s8())

    struct.pack_into("<H", out, ins_ptr_pos, ins_pos >> 4)
    struct.pack_into("<H", out, pat_ptr_pos, pat_pos >> 4)
    para = data_pos >> 4
    out[ins_pos + 13] = (para >> 16) & 0xFF
    struct.pack_into("<H", out, ins_pos + 14, para & 0xFFFF)
    return bytes(out)


def make_it():
    orders = bytes([0, 255])
    out = bytearray(b"IMPM" + pad(TITLE, 26))
    # highlight, orders, instruments, samples, patterns, created with, compatible with,
    # flags (stereo), special
    out += bytes([4, 16])
    out += struct.pack("<HHHHHHHH", len(orders), 0, 1, 1, 0x0214, 0x0200, 1, 0)
    # global volume, mix volume, speed, tempo, separation, pitch wheel depth
    out += bytes([128, 48, 3, 125, 128, 0])
    out += struct.pack("<HII", 0, 0, 0)  # no message
    out += bytes([32, 32] + [32 | 128] * 62)  # two channels centred, the rest off
    out += bytes([64] * 64)
    assert len(out) == 192
    out += orders
    smp_ptr_pos = len(out)
    out += b"\0" * 4
    pat_ptr_pos = len(out)
    out += b"\0" * 4

    smp_pos = len(out)
    smp = bytearray(b"IMPS" + pad(b"SINE.SMP", 12))
    # reserved, global volume, flags (has data, loop), volume
    smp += bytes([0, 64, 0x01 | 0x10, 64]) + pad(SAMPLE_NAME, 26)
    # convert (signed), default pan, length, loop begin/end, C5 speed, sustain loop
    smp += bytes([1, 32]) + struct.pack("<IIIIII", SAMPLE_LEN, 0, SAMPLE_LEN, 8363, 0, 0)
    smp += b"\0" * 4  # sample data offset, filled in below
    smp += bytes([0, 0, 0, 0])  # vibrato
    assert len(smp) == 80
    out += smp

    pat_pos = len(out)
    rows = bytearray()
    for row in range(ROWS):
        if row == 0:
            rows += bytes([1 | 128, 1 | 2, 60, 1])  # channel 1: C-5, sample 1
            rows += bytes([2 | 128, 8, 1, 3])  # channel 2: A03 (speed 3)
        elif row == PLAYED_ROWS - 1:
            rows += bytes([2 | 128, 8, 3, 0])  # channel 2: C00 (pattern break)
        rows.append(0)
    out += struct.pack("<HH", len(rows), ROWS) + b"\0" * 4 + rows

    data_pos = len(out)
    out += bytes(v & 0xFF for v in sine_s8())

    struct.pack_into("<I", out, smp_ptr_pos, smp_pos)
    struct.pack_into("<I", out, pat_ptr_pos, pat_pos)
    struct.pack_into("<I", out, smp_pos + 72, data_pos)
    return bytes(out)


def make_xm():
    out = bytearray(b"Extended Module: " + pad(TITLE, 20) + b"\x1a")
    out += pad(b"FastTracker v2.00", 20) + struct.pack("<H", 0x0104)
    # header size, song length, restart, channels, patterns, instruments, flags (linear),
    # speed, tempo
    out += struct.pack("<IHHHHHHHH", 276, 1, 0, 2, 1, 1, 1, 3, 125)
    out += pad(b"\0", 256)  # order table: pattern 0

    rows = bytearray()
    for row in range(ROWS):
        if row == 0:
            rows += bytes([0x80 | 1 | 2, 49, 1])  # channel 1: C-4, instrument 1
            rows += bytes([0x80 | 8 | 16, 0xF, 3])  # channel 2: F03 (speed 3)
        elif row == PLAYED_ROWS - 1:
            rows += bytes([0x80])
            rows += bytes([0x80 | 8 | 16, 0xD, 0])  # channel 2: D00 (pattern break)
        else:
            rows += bytes([0x80, 0x80])
    out += struct.pack("<IBHH", 9, 0, ROWS, len(rows)) + rows

    ins = bytearray(struct.pack("<I", 263) + pad(SAMPLE_NAME, 22) + bytes([0]))
    ins += struct.pack("<HI", 1, 40)
    ins += b"\0" * 96  # every note plays sample 0
    ins += b"\0" * 48 + b"\0" * 48  # envelopes (off)
    ins += b"\0" * 14  # envelope point counts, sustain/loop points, types, vibrato
    ins += struct.pack("<H", 0) + b"\0" * 22  # fadeout, reserved
    assert len(ins) == 263
    out += ins
    # sample header: length, loop start, loop length, volume, finetune, forward loop,
    # panning, relative note, reserved, name
    out += struct.pack("<IIIBbBBbB", SAMPLE_LEN, 0, SAMPLE_LEN, 64, 0, 1, 128, 0, 0)
    out += pad(SAMPLE_NAME, 22)
    # 8-bit sample data is stored as deltas
    prev = 0
    for v in sine_s8():
        out.append((v - prev) & 0xFF)
        prev = v
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen-modules.py OUTPUT_DIR")
    outdir = sys.argv[1]
    for name, maker in (("tone.mod", make_mod), ("tone.s3m", make_s3m),
                        ("tone.it", make_it), ("tone.xm", make_xm)):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(maker())


if __name__ == "__main__":
    main()

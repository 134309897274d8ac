#!/usr/bin/env python3
"""Writes tiny untagged DSD files (tone.dsf and tone.dff) into a folder.

No Debian tool writes DSF or DSDIFF, so the containers are built here around a short
stereo 1 kHz tone, 1-bit at 2.8224 MHz, made by a second-order delta-sigma modulator.
Tags are added afterwards by an independent tagger (tag-fixtures.py).

Usage: gen-dsd.py OUTPUT_DIR
"""

import math
import os
import struct
import sys

RATE = 2822400  # DSD64
CHANNELS = 2
BLOCK = 4096  # DSF block size per channel, in bytes
BLOCKS = 2  # per channel: 2 * 4096 * 8 samples, about 23 ms
SAMPLES = BLOCKS * BLOCK * 8


def modulate(freq, amplitude, phase):
    """Returns SAMPLES 1-bit values (0/1) of a delta-sigma modulated sine."""
    bits = bytearray(SAMPLES)
    i1 = i2 = 0.0
    y = 1.0
    step = 2 * math.pi * freq / RATE
    for n in range(SAMPLES):
        x = amplitude * math.sin(step * n + phase)
        i1 += x - y
        i2 += i1 - y
        y = 1.0 if i2 >= 0 else -1.0
        bits[n] = 1 if y > 0 else 0
    return bits


def pack_bits(bits, lsb_first):
    out = bytearray(len(bits) // 8)
    for i in range(len(out)):
        v = 0
        for b in range(8):
            if bits[i * 8 + b]:
                v |= (1 << b) if lsb_first else (0x80 >> b)
        out[i] = v
    return bytes(out)


def make_dsf(channels_bits):
    # DSF keeps each channel in blocks of BLOCK bytes, least significant bit first.
    packed = [pack_bits(bits, lsb_first=True) for bits in channels_bits]
    data = bytearray()
    for blk in range(BLOCKS):
        for ch in packed:
            data += ch[blk * BLOCK:(blk + 1) * BLOCK]
    fmt = b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2, CHANNELS, RATE, 1,
                                 SAMPLES, BLOCK, 0)
    data_chunk = b"data" + struct.pack("<Q", 12 + len(data)) + data
    total = 28 + len(fmt) + len(data_chunk)
    dsd = b"DSD " + struct.pack("<QQQ", 28, total, 0)  # no metadata chunk yet
    return dsd + fmt + data_chunk


def chunk(ck_id, body):
    # DSDIFF chunks are big-endian with 64-bit sizes and pad to an even length.
    out = ck_id + struct.pack(">Q", len(body)) + body
    if len(body) % 2:
        out += b"\0"
    return out


def make_dff(channels_bits):
    # DSDIFF interleaves the channels byte by byte, most significant bit first.
    packed = [pack_bits(bits, lsb_first=False) for bits in channels_bits]
    data = bytearray()
    for i in range(len(packed[0])):
        for ch in packed:
            data.append(ch[i])
    compression_name = b"not compressed"
    prop = b"SND "
    prop += chunk(b"FS  ", struct.pack(">I", RATE))
    prop += chunk(b"CHNL", struct.pack(">H", CHANNELS) + b"SLFT" + b"SRGT")
    prop += chunk(b"CMPR", b"DSD " + bytes([len(compression_name)]) + compression_name)
    body = b"DSD "
    body += chunk(b"FVER", struct.pack(">I", 0x01050000))
    body += chunk(b"PROP", prop)
    body += chunk(b"DSD ", bytes(data))
    return chunk(b"FRM8", body)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen-dsd.py OUTPUT_DIR")
    outdir = sys.argv[1]
    channels_bits = [modulate(1000.0, 0.5, 0.0), modulate(1000.0, 0.5, math.pi / 2)]
    with open(os.path.join(outdir, "tone.dsf"), "wb") as f:
        f.write(make_dsf(channels_bits))
    with open(os.path.join(outdir, "tone.dff"), "wb") as f:
        f.write(make_dff(channels_bits))


if __name__ == "__main__":
    main()

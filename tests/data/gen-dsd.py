#!/usr/bin/env python3
"""Writes untagged DSD files into a folder: tone.dsf and tone.dff, and with --long also
long.dsf and long.dff.

No Debian tool writes DSF or DSDIFF, so the containers are built here. The tone files hold
a short stereo 1 kHz tone, 1-bit at 2.8224 MHz, made by a second-order delta-sigma
modulator; tags are added afterwards by an independent tagger (tag-fixtures.py). The long
files hold 1.5 s of mono DSD silence (the idle pattern 0x69): long enough for a length in
whole seconds, while DSD64 still costs 353 KB per channel and second.

Usage: gen-dsd.py [--long] OUTPUT_DIR
"""

import math
import os
import struct
import sys

RATE = 2822400  # DSD64
BLOCK = 4096  # DSF block size per channel, in bytes
BLOCKS = 2  # per channel: 2 * 4096 * 8 samples, about 23 ms
SAMPLES = BLOCKS * BLOCK * 8
LONG_SAMPLES = RATE * 3 // 2  # 1.5 s, not a whole number of blocks: the last one is padded
IDLE = 0x69  # DSD silence: as many ones as zeros in every byte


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


def make_dsf(packed, samples):
    # DSF keeps each channel in blocks of BLOCK bytes, least significant bit first; the last
    # block of each channel is padded with zeros.
    blocks = -(-len(packed[0]) // BLOCK)
    data = bytearray()
    for blk in range(blocks):
        for ch in packed:
            data += ch[blk * BLOCK:(blk + 1) * BLOCK].ljust(BLOCK, b"\0")
    channel_type = 2 if len(packed) == 2 else 1  # stereo, mono
    fmt = b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, channel_type, len(packed), RATE, 1,
                                 samples, BLOCK, 0)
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


def make_dff(packed):
    # DSDIFF interleaves the channels byte by byte, most significant bit first.
    data = bytearray()
    for i in range(len(packed[0])):
        for ch in packed:
            data.append(ch[i])
    compression_name = b"not compressed"
    names = [b"SLFT", b"SRGT"] if len(packed) == 2 else [b"C   "]
    prop = b"SND "
    prop += chunk(b"FS  ", struct.pack(">I", RATE))
    prop += chunk(b"CHNL", struct.pack(">H", len(names)) + b"".join(names))
    prop += chunk(b"CMPR", b"DSD " + bytes([len(compression_name)]) + compression_name)
    body = b"DSD "
    body += chunk(b"FVER", struct.pack(">I", 0x01050000))
    body += chunk(b"PROP", prop)
    body += chunk(b"DSD ", bytes(data))
    return chunk(b"FRM8", body)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    args = sys.argv[1:]
    long = args[:1] == ["--long"]
    if long:
        args = args[1:]
    if len(args) != 1:
        sys.exit("usage: gen-dsd.py [--long] OUTPUT_DIR")
    outdir = args[0]
    if long:
        silence = [bytes([IDLE]) * (LONG_SAMPLES // 8)]
        write(os.path.join(outdir, "long.dsf"), make_dsf(silence, LONG_SAMPLES))
        write(os.path.join(outdir, "long.dff"), make_dff(silence))
        return
    channels_bits = [modulate(1000.0, 0.5, 0.0), modulate(1000.0, 0.5, math.pi / 2)]
    write(os.path.join(outdir, "tone.dsf"),
          make_dsf([pack_bits(bits, lsb_first=True) for bits in channels_bits], SAMPLES))
    write(os.path.join(outdir, "tone.dff"),
          make_dff([pack_bits(bits, lsb_first=False) for bits in channels_bits]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Encodes a 16-bit PCM WAV file as a Shorten (.shn) stream.

Debian packages no Shorten encoder (FFmpeg only decodes it), so this writes the simplest
valid stream: a version 2 header, the WAV header as a verbatim block, then one
second-order fixed-predictor block (FN_DIFF2) per channel per 256 samples with Rice-coded
residuals, and FN_QUIT.

Usage: gen-shorten.py INPUT.wav OUTPUT.shn
"""

import struct
import sys
import wave

VERSION = 2
BLOCK_SIZE = 256
TYPE_S16LH = 5
FN_DIFF2, FN_QUIT, FN_BLOCKSIZE, FN_VERBATIM = 2, 4, 5, 9
FNSIZE, ENERGYSIZE, ULONGSIZE, VERBATIM_CKSIZE_SIZE, VERBATIM_BYTE_SIZE = 2, 3, 2, 5, 8
NWRAP = 3


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.nbits = 0

    def bits(self, value, count):
        for i in range(count - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.nbits += 1
            if self.nbits == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.nbits = 0

    def urice(self, value, k):
        """Unsigned Rice code: value >> k zeros, a one, then the low k bits."""
        self.bits(0, value >> k)
        self.bits(1, 1)
        if k:
            self.bits(value & ((1 << k) - 1), k)

    def srice(self, value, k):
        """Signed Rice code with k bits of mantissa plus one for the sign."""
        self.urice(2 * value if value >= 0 else -2 * value - 1, k + 1)

    def ulong(self, value):
        """A header number: its width in ULONGSIZE bits, then the number."""
        width = max(value.bit_length(), 0)
        self.urice(width, ULONGSIZE)
        self.urice(value, width)

    def finish(self):
        if self.nbits:
            self.bits(0, 8 - self.nbits)
        return bytes(self.out)


def srice_cost(residuals, k):
    total = 0
    for r in residuals:
        u = 2 * r if r >= 0 else -2 * r - 1
        total += (u >> (k + 1)) + 1 + k + 1
    return total


def canonical_wav_header(channels, rate, frames):
    data_size = frames * channels * 2
    return (b"RIFF" + struct.pack("<I", 36 + data_size) + b"WAVE" +
            b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels * 2,
                                  channels * 2, 16) +
            b"data" + struct.pack("<I", data_size))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen-shorten.py INPUT.wav OUTPUT.shn")
    with wave.open(sys.argv[1], "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit("gen-shorten.py: only 16-bit PCM input is supported")
        channels, rate, frames = w.getnchannels(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    samples = struct.unpack("<%dh" % (frames * channels), raw)
    per_channel = [list(samples[c::channels]) for c in range(channels)]

    bw = BitWriter()
    for byte in b"ajkg":
        bw.bits(byte, 8)
    bw.bits(VERSION, 8)
    bw.ulong(TYPE_S16LH)
    bw.ulong(channels)
    bw.ulong(BLOCK_SIZE)
    bw.ulong(0)  # maxnlpc: no LPC blocks
    bw.ulong(0)  # nmean: no running mean
    bw.ulong(0)  # bytes to skip

    header = canonical_wav_header(channels, rate, frames)
    bw.urice(FN_VERBATIM, FNSIZE)
    bw.urice(len(header), VERBATIM_CKSIZE_SIZE)
    for byte in header:
        bw.urice(byte, VERBATIM_BYTE_SIZE)

    history = [[0] * NWRAP for _ in range(channels)]
    block_size = BLOCK_SIZE
    pos = 0
    while pos < frames:
        n = min(BLOCK_SIZE, frames - pos)
        if n != block_size:
            # The decoder only shrinks blocks, which is all the last one needs.
            bw.urice(FN_BLOCKSIZE, FNSIZE)
            bw.ulong(n)
            block_size = n
        for c in range(channels):
            prev = history[c]
            block = per_channel[c][pos:pos + n]
            residuals = []
            p1, p2 = prev[-1], prev[-2]
            for s in block:
                residuals.append(s - (2 * p1 - p2))
                p2, p1 = p1, s
            k = min(range(0, 24), key=lambda kk: srice_cost(residuals, kk))
            bw.urice(FN_DIFF2, FNSIZE)
            bw.urice(k, ENERGYSIZE)
            for r in residuals:
                bw.srice(r, k)
            history[c] = (prev + block)[-NWRAP:]
        pos += n
    bw.urice(FN_QUIT, FNSIZE)

    with open(sys.argv[2], "wb") as f:
        f.write(bw.finish())


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes preset-record.bin: one small preset tree in the settings store's node record, built
byte by byte from the record's description, independently of the program's writer.

Each node: name, comment, expression, attribute keyword (length-prefixed UTF-8 texts: one length
byte below 255, else 0xFF and 16 bits below 0xFFFE, else 0xFF, 0xFFFF and 32 bits), then type
(signed 32-bit), flags (unsigned 32-bit) and child count (signed 32-bit), little-endian, and the
children in order.

    make-preset-record.py OUTPUT
"""

import struct
import sys


def text(s):
    data = s.encode("utf-8")
    n = len(data)
    if n < 0xFF:
        prefix = struct.pack("<B", n)
    elif n < 0xFFFE:
        prefix = struct.pack("<BH", 0xFF, n)
    else:
        prefix = struct.pack("<BHI", 0xFF, 0xFFFF, n)
    return prefix + data


def node(name, type_, flags, children=(), comment="", expression="", keyword=""):
    out = text(name) + text(comment) + text(expression) + text(keyword)
    out += struct.pack("<iIi", type_, flags, len(children))
    for child in children:
        out += child
    return out


tree = node("Presets & Macros", 0x10000000, 0x2000000, [
    node("Macros", 0x1000000, 0x2010000, [
        node("Tidy É", 0x10000, 0x80000800, [
            node("", 0x1, 0, expression="<artist#up>", keyword="artist"),
            node("Rock or pop", 0x20000, 0x1, expression="Rock\r\nPop", keyword="title", children=[
                node("", 0x4, 0x800),
            ]),
            node("", 0x4, 0x40000000, comment="saved last"),
        ]),
    ]),
])

with open(sys.argv[1], "wb") as f:
    f.write(tree)

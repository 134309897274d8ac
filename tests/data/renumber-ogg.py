#!/usr/bin/python3
"""Copies an Ogg file with every page given serial number 1 (speexenc picks a random one, so
remade fixtures would differ). Needs mutagen.

Usage: renumber-ogg.py INPUT.ogg OUTPUT.ogg
"""

import sys

from mutagen.ogg import OggPage


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as dst:
        while True:
            try:
                page = OggPage(src)
            except EOFError:
                break
            page.serial = 1
            dst.write(page.write())


if __name__ == "__main__":
    main()

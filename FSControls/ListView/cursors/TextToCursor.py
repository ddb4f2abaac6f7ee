#!/usr/bin/env python3
"""Turns a cursor drawn as text into a 32x32 monochrome .cur file.

Input: comment lines starting with '#' followed by a space, a line "hotspot X Y", then up to 32
lines of up to 32 characters: '#' black, '.' white, anything else (or nothing) transparent.
Usage: TextToCursor.py art.txt out.cur
"""
import struct
import sys

SIZE = 32


def read_art(path):
    hot = None
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if hot is None:
                if line.startswith("# "):
                    continue
                parts = line.split()
                if len(parts) != 3 or parts[0] != "hotspot":
                    raise SystemExit(f"{path}: expected 'hotspot X Y', got {line!r}")
                hot = (int(parts[1]), int(parts[2]))
                continue
            if len(line) > SIZE:
                raise SystemExit(f"{path}: line wider than {SIZE}")
            rows.append(line.ljust(SIZE))
    if hot is None or len(rows) > SIZE:
        raise SystemExit(f"{path}: no hot spot or more than {SIZE} rows")
    rows += [" " * SIZE] * (SIZE - len(rows))
    return hot, rows


def mask_rows(rows, pick):
    # 1 bit per pixel, rows of 4 bytes, bottom row first.
    out = bytearray()
    for row in reversed(rows):
        bits = 0
        for ch in row:
            bits = (bits << 1) | (1 if pick(ch) else 0)
        out += struct.pack(">I", bits)
    return bytes(out)


def main():
    art, out = sys.argv[1], sys.argv[2]
    (hx, hy), rows = read_art(art)
    # XOR 1 = white where AND 0; AND 1 = transparent.
    xor = mask_rows(rows, lambda c: c == ".")
    and_ = mask_rows(rows, lambda c: c not in "#.")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = header + palette + xor + and_
    data = struct.pack("<HHH", 0, 2, 1)
    data += struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hx, hy, len(image), 6 + 16)
    with open(out, "wb") as f:
        f.write(data + image)


if __name__ == "__main__":
    main()

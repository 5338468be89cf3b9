#!/usr/bin/python3
"""Writes a square LUT image as an uncompressed RGB float32 TIFF, optionally poisoned.

Usage: make_float_tiff.py SPEC.json

SPEC: {"path": output file,
       "tiles": L                  the image is L^3 x L^3 texels, L x L tiles of L^2 x L^2,
       "poison": ["nan", "inf", "-inf", "-5", "1e30"]   values written over the table,
       "every": N                  every N-th texel gets the next poison value in one channel}

The table is the identity in the tiled layout of the PNG fixtures: red and green step inside a
tile, blue is the tile's number.
"""
import json
import struct
import sys

spec = json.load(open(sys.argv[1]))
tiles = int(spec["tiles"])
q = tiles * tiles
side = q * tiles
poison = [float(v) for v in spec.get("poison", [])]
every = int(spec.get("every", 0))

values = []
for j in range(side):
    for i in range(side):
        values += [(i % q) / (q - 1), (j % q) / (q - 1), ((i // q) + tiles * (j // q)) / (q - 1)]
if poison and every > 0:
    for n, texel in enumerate(range(0, side * side, every)):
        values[texel * 3 + n % 3] = poison[n % len(poison)]
data = struct.pack("<%df" % len(values), *values)

SHORT, LONG = 3, 4
header_size = 8
entries = [
    (256, LONG, 1, side),  # width
    (257, LONG, 1, side),  # length
    (258, SHORT, 3, None),  # bits per sample: 32, 32, 32 (stored after the directory)
    (259, SHORT, 1, 1),  # no compression
    (262, SHORT, 1, 2),  # RGB
    (273, LONG, 1, None),  # strip offset
    (277, SHORT, 1, 3),  # samples per pixel
    (278, LONG, 1, side),  # rows per strip: one strip
    (279, LONG, 1, len(data)),  # strip bytes
    (284, SHORT, 1, 1),  # chunky
    (339, SHORT, 3, None),  # sample format: IEEE float, three times
]
directory_size = 2 + 12 * len(entries) + 4
bits_at = header_size + directory_size
formats_at = bits_at + 6
data_at = formats_at + 6

out = bytearray(b"II" + struct.pack("<HI", 42, header_size))
out += struct.pack("<H", len(entries))
for tag, kind, count, value in entries:
    if tag == 258:
        value = bits_at
    elif tag == 339:
        value = formats_at
    elif tag == 273:
        value = data_at
    if kind == SHORT and count == 1:
        out += struct.pack("<HHIHH", tag, kind, count, value, 0)
    else:
        out += struct.pack("<HHII", tag, kind, count, value)
out += struct.pack("<I", 0)
out += struct.pack("<HHH", 32, 32, 32)
out += struct.pack("<HHH", 3, 3, 3)
out += data
with open(spec["path"], "wb") as f:
    f.write(out)

#!/usr/bin/env python3
"""Reads an X window dump (xwd, 24/32-bit TrueColor), prints the window size
and the counts of black and of pure red pixels, and writes it as a PNG; with
a box x0,y0,x1,y1 (pixels of the dump, ends excluded) also the count of black
pixels inside it; with "blobs" instead the count of the separate patches of
red pixels (touching at a side or a corner).
Usage: xwdcheck.py dump.xwd [out.png [x0,y0,x1,y1|blobs]]"""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
hdr = struct.unpack(">25I", data[:100])
header_size, _, _, depth, width, height = hdr[0], hdr[1], hdr[2], hdr[3], hdr[4], hdr[5]
byte_order, bpp, bytes_per_line, ncolors = hdr[7], hdr[11], hdr[12], hdr[19]
red_mask, green_mask, blue_mask = hdr[14], hdr[15], hdr[16]
off = header_size + 12 * ncolors
assert bpp == 32, "only 32 bits per pixel"
rows = []
black = red = 0
for y in range(height):
    line = data[off + y * bytes_per_line: off + y * bytes_per_line + 4 * width]
    fmt = ("<" if byte_order == 0 else ">") + f"{width}I"
    px = struct.unpack(fmt, line)
    out = bytearray()
    for p in px:
        r = (p & red_mask) >> (red_mask & -red_mask).bit_length() - 1
        g = (p & green_mask) >> (green_mask & -green_mask).bit_length() - 1
        b = (p & blue_mask) >> (blue_mask & -blue_mask).bit_length() - 1
        black += (r, g, b) == (0, 0, 0)
        red += (r, g, b) == (255, 0, 0)
        out += bytes((r, g, b))
    rows.append(bytes(out))
box = ""
if len(sys.argv) > 3 and sys.argv[3] == "blobs":
    red_at = {(x, y) for y in range(height) for x in range(width)
              if rows[y][3 * x:3 * x + 3] == b"\xff\0\0"}
    blobs = 0
    while red_at:
        blobs += 1
        todo = [red_at.pop()]
        while todo:
            x, y = todo.pop()
            for q in ((x + a, y + b) for a in (-1, 0, 1) for b in (-1, 0, 1)):
                if q in red_at:
                    red_at.remove(q)
                    todo.append(q)
    box = f" blobs {blobs}"
elif len(sys.argv) > 3:
    x0, y0, x1, y1 = map(int, sys.argv[3].split(","))
    n = sum(1 for y in range(y0, y1) for x in range(x0, x1) if rows[y][3 * x:3 * x + 3] == b"\0\0\0")
    box = f" box {n}"
print(f"size {width} {height} black {black} red {red}{box}")
if len(sys.argv) > 2:
    raw = b"".join(b"\0" + r for r in rows)
    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(sys.argv[2], "wb").write(png)

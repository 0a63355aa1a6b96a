#!/usr/bin/env python3
"""Reads the text pieces a PostScript file shows, one line each from
Ghostscript ("S x0 y0 x1 y1": the device points where a show starts and
ends), and checks how a piece follows the one before it on its line (less
than 20 points across the baseline of the one before): it starts where that
one ended (within 0.3 points along the baseline) or at least 8 points past
it. A gap between the two is the fault of a piece placed by another font's
widths. Prints the pieces joined so; exits 1 on a gap, or with fewer
joined pieces than asked.
Usage: gs ... | gxjoins.py MIN"""
import math
import sys

want = int(sys.argv[1])
shows = []
for line in sys.stdin:
    f = line.split()
    if len(f) == 5 and f[0] == "S":
        shows.append(tuple(map(float, f[1:])))
joined = gaps = 0
for a, b in zip(shows, shows[1:]):
    dx, dy = a[2] - a[0], a[3] - a[1]
    n = math.hypot(dx, dy)
    if n == 0:
        continue
    along = ((b[0] - a[2]) * dx + (b[1] - a[3]) * dy) / n
    across = abs((b[0] - a[2]) * dy - (b[1] - a[3]) * dx) / n
    if across >= 20:
        continue
    if abs(along) <= 0.3:
        joined += 1
    elif 0.3 < along < 8:
        gaps += 1
        print(f"gap of {along:.2f} points after the piece from ({a[0]}, {a[1]})")
print(f"joined {joined}")
sys.exit(1 if gaps or joined < want else 0)

#!/usr/bin/env python3
# Oracle of the rows pinned in cases/track/wake_binned.in: three rays at
# t = -0.004 (x = 1e-3), 0 and 0.004 through an accelerating cavity of no
# gain whose binned wake kick (5 bins of width 0.005) sits between its two
# halves, then through a second such cavity whose bins have no width (no
# kick). The wake is w(z) = 2 + 2z from the case's file, charge per ray
# q = NPART 1.6e-19/3 and scale 1e-9 both in single precision; each ray
# feels the bins ahead of it at their mean t and the part (hi - z)/h of
# its own bin at half that depth, (hi - z)/2, with z = t + 1e-8. The rays
# then drift 1.5 m with their pt. Evaluated in 40-digit decimal
# arithmetic; every pinned digit is checked.
import math
import os
import re
import struct
import sys
from decimal import Decimal as D, getcontext
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import table12
getcontext().prec = 40

def f32(v):
    return D(struct.unpack('f', struct.pack('f', v))[0])

MP = D('0.938271998')
E = D('1.5')
rays = [[D('1e-3'), D(0), D(0), D(0), D('-0.004'), D(0)],
        [D(0), D(0), D(0), D(0), D(0), D(0)],
        [D(0), D(0), D(0), D(0), D('0.004'), D(0)]]
q = D('1e10') * f32(1.6e-19) / 3
scale = f32(1e-9)
wake = lambda d: 2 + 2 * d          # rows (0, 2) and (1, 4); 0 <= d <= 1
nb, h = 2, D('0.01') / 2
bins = {}
for z in rays:
    j = int((z[4] / h).to_integral_value(rounding='ROUND_HALF_UP'))
    c, sx, sy, st = bins.get(j, (D(0), D(0), D(0), D(0)))
    bins[j] = (c + q, sx + z[0], sy + z[2], st + z[4])
bins = {j: (c, sx * q / c, sy * q / c, st * q / c) for j, (c, sx, sy, st) in bins.items()}
kicks = []
for z in rays:
    zz = z[4] + D('1e-8')
    sl = sx = sy = D(0)
    for j, (c, xb, yb, tb) in bins.items():
        lo, hi = (j - D('0.5')) * h, (j + D('0.5')) * h
        if lo > zz:
            share, d = D(1), tb - zz
        elif hi > zz:
            share, d = (hi - zz) / h, (hi - zz) / 2
        else:
            continue
        sl += share * c * wake(d); sx += share * c * wake(d) * xb; sy += share * c * wake(d) * yb
    kicks.append((sx, sy, sl))
f = 1 * scale / E
for z, (sx, sy, sl) in zip(rays, kicks):
    z[1] += f * sx; z[3] += f * sy; z[5] -= f * sl
# 0.5 m left of the first cavity and 1 m of the second, at 1.5 GeV.
pc = (E * E - MP * MP).sqrt()
bi = E / pc
for z in rays:
    x, px, y, py, t, pt = z
    rpz = 1 / (1 + 2 * pt * bi + pt * pt - px * px - py * py).sqrt()
    z[0] = x + D('1.5') * px * rpz; z[2] = y + D('1.5') * py * rpz
    z[4] = t + D('1.5') * (bi - (bi + pt) * rpz)

fmt = table12

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'wake_binned.in')
lines = open(case).read().splitlines()
pins = [l.split(':', 1)[1].split()[2:] for l in lines
        if l.startswith('!CHECK-NEXT:') and re.match(r'\s+1\s+[123]\s', l.split(':', 1)[1])]
bad = 0 if len(pins) == 3 else 1
for k, (pin, z) in enumerate(zip(pins, rays), 1):
    got = [fmt(v) for v in z]
    ok = got == pin
    bad += not ok
    print('ray', k, 'ok' if ok else 'DIFFERS', ' '.join(got))
    if not ok:
        print('   pinned', ' '.join(pin))
sys.exit(1 if bad else 0)

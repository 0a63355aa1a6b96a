#!/usr/bin/env python3
# Oracle of cases/track/csr_kick.in: the two rays after a sector bend of
# CSR factor 1 (half the kick before the body, half after), and the bunch
# centre of the second "f_csr:" line. The kick is evaluated from its
# formula (bunch mean and r.m.s. of t, the strength with the exponents as
# written, the linear interpolation in the table of F); the body from the
# exact equations of motion in the curved frame by Runge-Kutta. The rays
# start with x = px = 0 and |pt| < 2e-5, so a second-order map differs
# from the exact motion by terms of order pt^3: below 1e-15 in t and pt,
# whose 12 digits are checked, but 2e-10 relative in x and px, which the
# case pins to 10 digits (checked here to one unit of the 10th).
import math
import os
import re
import struct
import sys
from decimal import Decimal
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import table12

me = 0.000510998902
gamma = 1 / me
beta = math.sqrt(1 - 1 / gamma ** 2)
npart = 1e10
F = [8.665911471e-6, 7.2579493e-4, 0.021937545, 0.23617032, 0.8770375, 1.0056349,
     0.10747213, -0.32493216, -0.23974231, -0.1490668, -0.10498946]

def csr(rays, factor, length, angle):
    n = len(rays)
    tbar = sum(z[4] for z in rays) / n
    sig = math.sqrt(max(sum(z[4] ** 2 for z in rays) / n - tbar ** 2, 0.0))
    c155 = struct.unpack('f', struct.pack('f', 1.55e-15))[0]
    c = factor * (npart * c155 / gamma) * length ** 0.33333333 * abs(angle) ** 0.666666667 \
        / sig ** 1.33333333
    for z in rays:
        u = (z[4] - tbar) / sig
        if u <= -5:
            f = 0.0
        elif u >= 5:
            f = F[10]
        else:
            v = u + 6
            m = int(v)
            f = F[m - 1] + (v - m) * (F[m] - F[m - 1])
        z[5] += c * f
    return tbar

def rhs(z, h):
    x, px, y, py, t, pt = z
    pz = math.sqrt(1 + 2 * pt / beta + pt * pt - px * px - py * py)
    f = 1 + h * x
    return [f * px / pz, h * pz - h - h * h * x, f * py / pz, 0.0,
            1 / beta - f * (1 / beta + pt) / pz, 0.0]

def body(z, l, h, n=2000):
    d = l / n
    for _ in range(n):
        k1 = rhs(z, h)
        k2 = rhs([a + d / 2 * c for a, c in zip(z, k1)], h)
        k3 = rhs([a + d / 2 * c for a, c in zip(z, k2)], h)
        k4 = rhs([a + d * c for a, c in zip(z, k3)], h)
        z = [a + d / 6 * (p + 2 * q + 2 * r + s) for a, p, q, r, s in zip(z, k1, k2, k3, k4)]
    return z

rays = [[0.0, 0.0, 0.0, 0.0, -1e-3, 0.0], [0.0, 0.0, 0.0, 0.0, 1e-3, 0.0]]
csr(rays, 0.5, 1.0, 0.1)
rays = [body(z, 1.0, 0.1) for z in rays]
tbar2 = csr(rays, 0.5, 1.0, 0.1)

def fmt(v):
    return table12(Decimal(v))

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'csr_kick.in')
lines = open(case).read().splitlines()
pins = [l.split(':', 1)[1].split()[2:] for l in lines
        if l.startswith('!CHECK-NEXT:') and re.match(r'\s+1\s+[12]\s', l.split(':', 1)[1])]
bad = 0
def same(pin, v):
    if not pin.endswith('{{*}}'):
        return pin == fmt(v)
    digits = pin[:-5].lstrip('-').split('.')[1]
    e = math.floor(math.log10(abs(v))) + 1
    unit = 10.0 ** (e - len(digits))
    # The program's value lies in [pin, pin + unit); ours one unit around.
    mid = (abs(float(pin[:-5])) * 10.0 ** e + unit / 2) * (-1 if pin.startswith('-') else 1)
    return abs(mid - v) <= 1.5 * unit

for k, (pin, z) in enumerate(zip(pins, rays), 1):
    got = [fmt(v) for v in z]
    ok = len(pin) == 6 and all(same(p, v) for p, v in zip(pin, z))
    bad += not ok
    print('ray', k, 'ok' if ok else 'DIFFERS', ' '.join(got))
    if not ok:
        print('   pinned', ' '.join(pin))
avez = '%.4E' % tbar2
ok = any(('avez,sigz:   %s' % avez) in l for l in lines if l.startswith('!CHECK'))
bad += not ok or len(pins) != 2
print('second f_csr centre', avez, 'ok' if ok else 'DIFFERS')
sys.exit(1 if bad else 0)

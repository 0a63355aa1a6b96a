#!/usr/bin/env python3
# Oracle of the rows pinned in cases/track/lcavity_drift.in: a ray with
# PX = 1e-3 through an accelerating cavity (1.5 GeV protons, 1 GeV gain,
# phase 0, no wakes: edge focusing, half drift at the entry energy, the
# energy kick, the momentum scaling by E/E', half drift at E', edge
# focusing) and then 1 m of drift (t1) or of a drift-like monitor (t2) at
# 2.5 GeV. Evaluated in 40-digit decimal arithmetic. The program works in
# double precision, and two of its figures cancel: pt = (cos(k t) - 1)/E'
# rounds at 1e-16 against 1e-11 (5 digits hold) and t = d (1/beta -
# (1/beta + pt)/pz) at 1e-16 against 1e-6 (10 digits hold); the case pins
# those digits and this script checks each pinned prefix to one unit of
# its last digit, the others to all 12 digits.
import math
import os
import re
import sys
from decimal import Decimal as D, getcontext
getcontext().prec = 40

MP = D('0.938271998')
PI = D('3.141592653589793238462643383279502884197')

def cos(x):
    s, term, n = D(1), D(1), 0
    while True:
        n += 2
        term = -term * x * x / (n * (n - 1))
        if abs(term) < D('1e-45'):
            return s
        s += term

def quantities(e):
    pc = (e * e - MP * MP).sqrt()
    g = e / MP
    eta = pc / e * g
    gs = (1 + eta * eta).sqrt()
    return 1 / (eta / gs)          # 1/beta_s; the path-length factor is 0 (delta = 0)

def drift(z, d, bi):
    x, px, y, py, t, pt = z
    rpz = 1 / (1 + 2 * pt * bi + pt * pt - px * px - py * py).sqrt()
    return [x + d * px * rpz, px, y + d * py * rpz, py, t + d * (bi - (bi + pt) * rpz), pt]

e0, gain, lh = D('1.5'), D(1), D(1)
k = D(1300) * D(10) ** 6 * 2 * PI / D(299792458)
e1 = e0 + gain
z = [D(0), D('1e-3'), D(0), D(0), D(0), D(0)]
z[1] -= gain / (2 * lh * e0) * z[0]; z[3] -= gain / (2 * lh * e0) * z[2]
z = drift(z, lh / 2, quantities(e0))
z[5] += (gain * cos(-k * z[4]) - gain) / e1
z[1] *= e0 / e1; z[3] *= e0 / e1; z[5] *= e0 / e1
z = drift(z, lh / 2, quantities(e1))
z[1] += gain / (2 * lh * e1) * z[0]; z[3] += gain / (2 * lh * e1) * z[2]
z = drift(z, D(1), quantities(e1))

def check(pin, v):
    if re.match(r'-?0\.0+$', pin):
        return v == 0
    m = re.match(r'(-?)0\.(\d+)(\{\{\*\}\})?(?:E([+-]\d+))?$', pin)
    if not m or not (m.group(3) or m.group(4)):
        return False
    digits = m.group(2)
    e = int(m.group(4)) if m.group(4) else math.floor(math.log10(abs(v))) + 1
    unit = D(10) ** (e - len(digits))
    sign = -1 if m.group(1) else 1
    if not m.group(3):
        return abs(sign * int(digits) * unit - v) <= unit / 2
    # The program's value lies in [pin, pin + unit); ours one unit around.
    return abs(sign * (int(digits) + D('0.5')) * unit - v) <= D('1.5') * unit

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'lcavity_drift.in')
lines = open(case).read().splitlines()
pins = [l.split(':', 1)[1].split()[2:] for l in lines
        if l.startswith('!CHECK-NEXT:') and re.match(r'\s+1\s+1\s', l.split(':', 1)[1])]
bad = 0 if len(pins) == 2 else 1
for table, pin in zip(('t1', 't2'), pins):
    for name, p, v in zip(('x', 'px', 'y', 'py', 't', 'pt'), pin, z):
        ok = check(p, v)
        bad += not ok
        print('%s %-2s %.15E pinned %s %s' % (table, name, v, p, 'ok' if ok else 'DIFFERS'))
sys.exit(1 if bad else 0)

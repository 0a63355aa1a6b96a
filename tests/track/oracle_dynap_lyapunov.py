#!/usr/bin/env python3
# Oracle of cases/track/dynap_lyapunov.in: DYNAP with a Lyapunov twin and a
# track table in a one-cell ring that is unstable in x (trace 2.0076: one
# eigenvalue 1.0910 per turn, ln = 0.0871) and stable in y. The particle
# starts at Y = 1e-3, its twin 1e-7 further in x. Both are tracked 64 turns
# with the element formulas (thick quadrupole with its path-length terms,
# exact drift) in 40-digit decimal arithmetic; the rows are particle minus
# twin, the distances their norm over D0, and the estimate is the largest
# slope of ln(distance) over the turn in the three windows of 16 turns
# after the first quarter (the motion grows faster than linearly). The
# program's y and t differences carry the rounding of the particle's own
# y and t (about 1e-18 and 1e-21): the case pins x and px to 12 digits, t
# to the digits above that noise, and y and py not at all; LYAPUNOV to
# 10 decimals.
import math
import os
import re
import sys
from decimal import Decimal as D, getcontext
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import table12
getcontext().prec = 40

MP = D('0.938271998')
E = D('1.5')
PC = (E * E - MP * MP).sqrt()
B = PC / E
BI = 1 / B

def quad(z, l, k1):
    r = math.sqrt(abs(k1))
    q = r * l
    c, s, ch, sh = D(math.cos(q)), D(math.sin(q) / r), D(math.cosh(q)), D(math.sinh(q) / r)
    cx, sx, cy, sy = (c, s, ch, sh) if k1 > 0 else (ch, sh, c, s)
    k1, l = D(repr(k1)), D(repr(l))
    x0, px0, y0, py0, t0, pt0 = z
    x1, px1 = cx * x0 + sx * px0, cx * px0 - k1 * sx * x0
    y1, py1 = cy * y0 + sy * py0, cy * py0 + k1 * sy * y0
    t1 = t0 + ((x0 * px0 - x1 * px1 + y0 * py0 - y1 * py1)
               - (k1 * (x0 * x0 - y0 * y0) + px0 * px0 + py0 * py0) * l) / (4 * B)
    return [x1, px1, y1, py1, t1, pt0]

def drift(z, l):
    x, px, y, py, t, pt = z
    pz = (1 + 2 * pt * BI + pt * pt - px * px - py * py).sqrt()
    return [x + l * px / pz, px, y + l * py / pz, py, t + l * (BI - (BI + pt) / pz), pt]

d0 = D('1e-7')
part = [D(0), D(0), D('1e-3'), D(0), D(0), D(0)]
twin = list(part)
twin[0] += d0
rows, dist = [[a - b for a, b in zip(part, twin)]], []
for turn in range(64):
    for who in (0, 1):
        z = part if who == 0 else twin
        z = drift(quad(drift(quad(z, 0.5, 0.8), D(1)), 0.5, -1.05), D(1))
        if who == 0:
            part = z
        else:
            twin = z
    diff = [a - b for a, b in zip(part, twin)]
    rows.append(diff)
    dist.append(float(sum((v / d0) ** 2 for v in diff).sqrt()))

def slope(x, y):
    n = len(x)
    mx, my = sum(x) / n, sum(y) / n
    mxx, mxy = sum(a * a for a in x) / n, sum(a * b for a, b in zip(x, y)) / n
    return (mxy - mx * my) / (mxx - mx * mx)

n = len(dist)
ld = [math.log(v) for v in dist]
k = [float(m) for m in range(1, n + 1)]
lk = [math.log(m) for m in k]
npt = n // 4
wins = [range(i * npt, i * npt + npt) for i in (1, 2, 3)]
g = [slope([lk[j] for j in w], [ld[j] for j in w]) - 1 for w in wins]
lyap = 0.0 if all(v < 0.1 for v in g) else max(slope([k[j] for j in w], [ld[j] for j in w]) for w in wins)

fmt = table12

def same(pin, v):
    if pin == '{{*}}':
        return True
    if not pin.endswith('{{*}}'):
        return pin == fmt(v)
    # A cut pin: the program's value lies in [pin, pin + unit).
    digits = pin[:-5].lstrip('-').split('.')[1]
    e = math.floor(math.log10(abs(v))) + 1 if v != 0 else 0
    unit = D(10) ** (e - len(digits))
    mid = (int(digits) + D('0.5')) * unit * (-1 if pin.startswith('-') else 1)
    return abs(mid - v) <= D('1.5') * unit

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'dynap_lyapunov.in')
text = open(case).read()
bad = 0
pins = re.findall(r'^!CHECK-NEXT: +(\d+) +1 +(.*)$', text, re.M)
for turn, rest in pins:
    # x, px, one "{{*}}" for y and py, t, pt
    tok = rest.split()
    row = rows[int(turn)]
    ok = len(tok) == 5 and tok[2] == '{{*}}' and all(
        same(p, v) for p, v in zip(tok[:2] + tok[3:], row[:2] + row[4:]))
    bad += not ok
    print('turn %2s %s %s' % (turn, 'ok' if ok else 'DIFFERS', ' '.join(fmt(v) for v in row)))
m = re.search(r'LYAPUNOV =(\S+)', text)
pin = m.group(1).replace('{{*}}', '')
ok = abs(float(pin) - lyap) <= 1.5 * 10.0 ** -(len(pin.split('.')[1]))
bad += not ok or len(pins) < 3
print('LYAPUNOV %.12f pinned %s %s (ln of the eigenvalue %.6f)' % (
    lyap, m.group(1), 'ok' if ok else 'DIFFERS',
    math.log(1.0910294170187291)))
sys.exit(1 if bad else 0)

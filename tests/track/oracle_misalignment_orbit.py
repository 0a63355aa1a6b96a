#!/usr/bin/env python3
# Oracle of the closed orbit pinned in cases/track/misalignment_orbit.in
# (the X, PX, Y, PY header values of table t): a FODO ring of four cells
# whose second QF is displaced by DX = 1e-4, DY = -5e-5. Without angles the
# misalignment maps are pure shifts (entry: -DX, -DY; exit: +DX, +DY), and
# at pt = 0 the thick quadrupoles and drifts act linearly on (x, px, y, py),
# so the orbit is the fixed point z = M z + b, solved here by Gaussian
# elimination on 4x4 matrices.
import math
import os
import re
import sys
from decimal import Decimal
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import table12

def quad(l, k):
    r = math.sqrt(abs(k))
    c, s, ch, sh = math.cos(r * l), math.sin(r * l) / r, math.cosh(r * l), math.sinh(r * l) / r
    foc = [[c, s], [-r * r * s, c]]
    defo = [[ch, sh], [r * r * sh, ch]]
    # k > 0 focuses x and defocuses y; k < 0 the other way round.
    mx, my = (foc, defo) if k > 0 else (defo, foc)
    m = [[0.0] * 4 for _ in range(4)]
    for i in range(2):
        for j in range(2):
            m[i][j] = mx[i][j]; m[2 + i][2 + j] = my[i][j]
    return m

def drift(l):
    m = [[float(i == j) for j in range(4)] for i in range(4)]
    m[0][1] = m[2][3] = l
    return m

def apply(m, z):
    return [sum(m[i][j] * z[j] for j in range(4)) for i in range(4)]

def affine_turn(z):
    d = [1e-4, 0.0, -5e-5, 0.0]
    qf, qd, dr = quad(0.5, 0.8), quad(0.5, -0.8), drift(1.0)
    for cell in range(4):
        if cell == 1:
            z = [a - b for a, b in zip(z, d)]
            z = apply(qf, z)
            z = [a + b for a, b in zip(z, d)]
        else:
            z = apply(qf, z)
        z = apply(dr, z); z = apply(qd, z); z = apply(dr, z)
    return z

def solve(a, b):
    n = len(b)
    a = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        for r in range(n):
            if r != c:
                f = a[r][c] / a[c][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [a[i][n] / a[i][i] for i in range(n)]

b = affine_turn([0.0] * 4)
cols = [[u - v for u, v in zip(affine_turn([float(i == j) for j in range(4)]), b)] for i in range(4)]
m = [[cols[j][i] for j in range(4)] for i in range(4)]
orbit = solve([[float(i == j) - m[i][j] for j in range(4)] for i in range(4)], b)

def fmt(v):
    return table12(Decimal(v))

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'misalignment_orbit.in')
pins = dict(re.findall(r'^!CHECK: @ (\w+) +%le +(\S+)', open(case).read(), re.M))
bad = 0
for name, v in zip(('X', 'PX', 'Y', 'PY'), orbit):
    ok = pins.get(name) == fmt(v)
    bad += not ok
    print('%-3s %s pinned %s %s' % (name, fmt(v), pins.get(name), 'ok' if ok else 'DIFFERS'))
sys.exit(1 if bad else 0)

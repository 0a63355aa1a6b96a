#!/usr/bin/env python3
"""Oracle of the survey rows of cases/lie/makelump_survey.in: the line
D1, B, Q, R, (D1, B), D1 walked with a position V and a frame W (columns
the local x, y, s axes): V += W d, W = W S per element. Drift and
quadrupole: d = (0, 0, L). RBEND of chord 2 and angle a = 0.3:
rho = L / (2 sin(a / 2)), d = (rho (cos a - 1), 0, rho sin a), S the turn
by -a about y, arc rho a. SROT: S the turn by 0.2 about s. The angles:
theta = atan2(W13, W33), phi = atan2(W23, hypot(W13, W33)),
psi = atan2(W21, W22)."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def drift(l):
    return [0, 0, l], [[1, 0, 0], [0, 1, 0], [0, 0, 1]], l, l


def rbend(l, a):
    rho = l / (2 * math.sin(a / 2))
    c, s = math.cos(a), math.sin(a)
    return [rho * (c - 1), 0, rho * s], [[c, 0, -s], [0, 1, 0], [s, 0, c]], l, rho * a


def srot(p):
    c, s = math.cos(p), math.sin(p)
    return [0, 0, 0], [[c, -s, 0], [s, c, 0], [0, 0, 1]], 0, 0


line = [('D1', drift(1))] + [('LU', e) for e in (rbend(2, 0.3), drift(0.5), srot(0.2), drift(1), rbend(2, 0.3))] \
    + [('D1', drift(1))]
V, W, s, arc = [0.0, 0.0, 0.0], [[1.0, 0, 0], [0, 1.0, 0], [0, 0, 1.0]], 0.0, 0.0
rows = {}
for n, (name, (d, S, l, la)) in enumerate(line):
    V = [V[i] + sum(W[i][k] * d[k] for k in range(3)) for i in range(3)]
    W = mul(W, S)
    s, arc = s + l, arc + la
    th = math.atan2(W[0][2], W[2][2])
    ph = math.atan2(W[1][2], math.hypot(W[0][2], W[2][2]))
    ps = math.atan2(W[1][0], W[1][1])
    rows[(name, 1 if n < 6 else 2)] = (s, arc, *V, th, ph, ps)
case = 'cases/lie/makelump_survey.in'
num = r'(-?\d+\.\d+)'
# 6 decimals: half a unit, 5e-7.
for i, key in enumerate((('D1', 1), ('LU', 1), ('D1', 2)), 1):
    print(key, ' '.join('%.6f' % v for v in rows[key]))
    for col, v in enumerate(rows[key]):
        pin(case, r'^!CHECK(?:-NEXT)?: +%d %s +%d +' % (i, key[0], key[1]) + r'\S+ +' * col + num, v, 5e-7)
for col, v in enumerate(rows[('D1', 2)]):
    pin(case, r'^!CHECK-NEXT:  end   L +1 +' + r'\S+ +' * col + num, v, 5e-7)
done()

#!/usr/bin/env python3
"""Oracle of the eigen-tunes of cases/lie/dynamic_rf.in: the 6x6 one-turn
matrix about the closed orbit, where the cavity sits at psi = pi, as a
product of plain matrices (x, px, y, py, t, pt): thin quadrupoles
(px -= k x, py += k y), thin dipoles of angle 0.2 (px += theta pt / beta
and, to keep the map symplectic, t -= theta x / beta), drifts (R56 =
L / (beta gamma)^2) and the cavity's slope (pt += (V / p c) w t,
w = 2 pi h / C, cos psi = -1; the other sign leaves mode 3 unstable).
With the characteristic polynomial of the symplectic matrix
(Faddeev-LeVerrier), u = lambda + 1/lambda solves
u^3 + a1 u^2 + (a2 - 3) u + a3 - 2 a1 = 0 and cos mu = u / 2; modes 1
and 2 take the half turn of the sign of their own plane's m12. The sense
of the synchrotron rotation is a convention this does not fix (m56 < 0
here would count it as 1 - q3): mode 3 is compared as the tune below one
half."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

me = 0.000510998902  # GeV, electron rest energy (1998 value)
gam = 1.0 / me
beta = math.sqrt(1 - 1 / gam ** 2)


def unit(): return [[float(i == j) for j in range(6)] for i in range(6)]


def mul(a, b): return [[sum(a[i][k] * b[k][j] for k in range(6)) for j in range(6)] for i in range(6)]


def quad(k):
    m = unit()
    m[1][0], m[3][2] = -k, k
    return m


def drift(l):
    m = unit()
    m[0][1] = m[2][3] = l
    m[4][5] = l / (beta * gam) ** 2
    return m


def bend(th):
    m = unit()
    m[1][5], m[4][0] = th / beta, -th / beta
    return m


def cavity(s):
    m = unit()
    m[5][4] = s
    return m


w = 2 * math.pi * 40 / 24.0  # HARMON 40 on 3 cells of 8 m
M = unit()
for e in [cavity(0.002 / beta * w)] + 3 * [quad(0.25), drift(4), bend(0.2), quad(-0.2), drift(4), bend(0.2)]:
    M = mul(e, M)
c, Mk = [1.0], unit()
for k in range(1, 7):
    AM = mul(M, Mk)
    c.append(-sum(AM[i][i] for i in range(6)) / k)
    Mk = [[AM[i][j] + (c[k] if i == j else 0) for j in range(6)] for i in range(6)]
P = [1.0, c[1], c[2] - 3, c[3] - 2 * c[1]]


def cubic(u): return ((u + P[1]) * u + P[2]) * u + P[3]


def root(lo, hi):  # bisection on a bracket
    for _ in range(200):
        mid = (lo + hi) / 2
        if (cubic(lo) < 0) == (cubic(mid) < 0): lo = mid
        else: hi = mid
    return (lo + hi) / 2


grid = [-2 + 4 * i / 4000 for i in range(4001)]
us = [root(a, b) for a, b in zip(grid, grid[1:]) if (cubic(a) < 0) != (cubic(b) < 0)]
assert len(us) == 3, us  # three stable modes
# Mode of each root: the plane whose own 2x2 block has the nearest trace.
tunes = []
for i in (0, 2, 4):
    u = min(us, key=lambda v: abs(v - (M[i][i] + M[i + 1][i + 1])))
    q = math.acos(u / 2) / (2 * math.pi)
    tunes.append(q if M[i][i + 1] > 0 or i == 4 else 1 - q)
print('Q1 %.8f Q2 %.8f Q3 %.8f' % tuple(tunes))
case = 'cases/lie/dynamic_rf.in'
# The tunes print 8 decimals: half a unit, 5e-9.
for n, q in enumerate(tunes, 1):
    pin(case, r'Fractional tunes: +(?:Q\d += +\S+ +){%d}Q%d += +(\S+)' % (n - 1, n), q, 5e-9)
    pin(case, r'Fractional tunes +undamped(?: +\S+){%d} +(\S+)' % (n - 1), q, 5e-9)
pin(case, r'Q1 = 1 - ([\d.]+)', 1 - tunes[0], 5e-9)
pin(case, r'Q2 = ([\d.]+)', tunes[1], 5e-9)
pin(case, r'Q3 = ([\d.]+)', tunes[2], 5e-9)
done()

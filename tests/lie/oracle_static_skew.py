#!/usr/bin/env python3
"""One-turn matrix of cases/lie/static_skew.in as the plain product of 4x4
matrices: the skew multipole (K1L 0.05 turned by pi/4: px -= k y,
py -= k x), then three cells of thin QF (K1L 0.25), 4 m, thin QD (K1L
-0.2), 4 m; a thin quadrupole kicks px -= k x, py += k y."""
import os
import sys
from fractions import Fraction as Q
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


def unit():
    return [[Q(int(i == j)) for j in range(4)] for i in range(4)]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def drift(l):
    m = unit()
    m[0][1] = m[2][3] = Q(l)
    return m


def quad(k):
    m = unit()
    m[1][0], m[3][2] = -Q(k), Q(k)
    return m


def skew(k):
    m = unit()
    m[1][2] = m[3][0] = -Q(k)
    return m


m = unit()
for e in [skew('0.05')] + 3 * [quad('0.25'), drift(4), quad('-0.2'), drift(4)]:
    m = mul(e, m)
for row in m:
    print(' '.join('%10.6f' % float(v) for v in row))
# The map prints 6 decimals: half a unit of the last, 5e-7.
for i in range(4):
    for j in range(4):
        rx = r'Matrix of map:\n(?:!CHECK-NEXT:.*\n){%d}!CHECK-NEXT:(?: +\S+){%d} +(\S+)' % (i, j)
        pin('cases/lie/static_skew.in', rx, float(m[i][j]), 5e-7)
done()

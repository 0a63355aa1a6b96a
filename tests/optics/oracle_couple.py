#!/usr/bin/env python3
"""Tunes and start values of the thin-lens ring of cases/optics/twiss_couple.in
from its 4x4 one-turn matrix in plain lists: four cells (QF K1L 0.21, 5 m,
QD K1L -0.19, 5 m), and the same ring behind a thin skew quadrupole (K1L
0.02 turned by pi/4: px -= k y, py -= k x; the sign of k does not move the
tunes). Uncoupled: cos mu = half the trace of each plane's 2x2 block, sin mu
with the sign of m12, beta = m12 / sin mu, alfa = (m11 - m22) / (2 sin mu).
Coupled: x = 2 cos mu solves x^2 - tr x + (m2 - 2) = 0 (m2 the sum of the
principal 2x2 minors); each mode keeps the half turn of the plane it
grows from (the coupling is weak: both tunes stay above 1/2)."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def unit():
    return [[float(i == j) for j in range(4)] for i in range(4)]


def drift(l):
    m = unit()
    m[0][1] = m[2][3] = l
    return m


def quad(k):  # thin normal quadrupole of integrated strength k
    m = unit()
    m[1][0], m[3][2] = -k, k
    return m


def skew(k):
    m = unit()
    m[1][2], m[3][0] = -k, -k
    return m


def turn(pre):
    m = unit()
    for e in pre + 4 * [quad(0.21), drift(5.0), quad(-0.19), drift(5.0)]:
        m = mul(e, m)
    return m


def plane(m, i):
    c = (m[i][i] + m[i + 1][i + 1]) / 2
    s = math.copysign(math.sqrt(1 - c * c), m[i][i + 1])
    mu = math.atan2(s, c) % (2 * math.pi)
    return mu / (2 * math.pi), m[i][i + 1] / s, (m[i][i] - m[i + 1][i + 1]) / (2 * s)


m = turn([])
qx, betx, alfx = plane(m, 0)
qy, bety, alfy = plane(m, 2)
print('uncoupled Q %.12f %.12f  alfx %.12f  bety %.12f  alfy %.12f' % (qx, qy, alfx, bety, alfy))

mc = turn([skew(0.02)])
tr = sum(mc[i][i] for i in range(4))
m2 = sum(mc[i][i] * mc[j][j] - mc[i][j] * mc[j][i] for i in range(4) for j in range(i + 1, 4))
disc = math.sqrt(tr * tr - 4 * (m2 - 2))
roots = sorted(((tr + disc) / 2, (tr - disc) / 2))
# Tunes above 1/2: Q = 1 - acos(x/2) / 2 pi; the larger cos belongs to the
# larger tune, as the uncoupled ones (cos 2 pi qx > cos 2 pi qy) show.
assert qx > 0.5 and qy > 0.5 and math.cos(2 * math.pi * qx) > math.cos(2 * math.pi * qy)
q1 = 1 - math.acos(roots[1] / 2) / (2 * math.pi)
q2 = 1 - math.acos(roots[0] / 2) / (2 * math.pi)
print('coupled Q1 %.12f Q2 %.12f' % (q1, q2))

# VALUE prints 12 decimals; the listing 6.
c = 'cases/optics/twiss_couple.in'
for name, v in (('QX', qx), ('QY', qy), ('ALFX', alfx), ('BETY', bety), ('ALFY', alfy)):
    pin(c, r'"%s" is: (-?\d\.\d+)$' % name, v, 6e-13, before='USE, RINGC')
pin(c, r'"QX" is: (-?\d\.\d+)$', q1, 6e-13, after='USE, RINGC')
pin(c, r'"QY" is: (-?\d\.\d+)$', q2, 6e-13, after='USE, RINGC')
pin(c, r'line: RING +range[^\n]*\n!CHECK: +total length = +\S+ +Q[x1] += +(\S+)', qx, 6e-7)
pin(c, r'line: RING +range[^\n]*\n!CHECK: +total length = +\S+ +Q[x1] += +\S+ +Q[y2] += +(\S+)', qy, 6e-7)
pin(c, r'line: RINGC +range[^\n]*\n!CHECK: +total length = +\S+ +Q1 += +(\S+)', q1, 6e-7)
pin(c, r'line: RINGC +range[^\n]*\n!CHECK: +total length = +\S+ +Q1 += +\S+ +Q2 += +(\S+)', q2, 6e-7)
done()

#!/usr/bin/env python3
"""Oracle of the CELL summary of cases/fit/cell_ring_integrals.in: 12 cells
of thin K1L +0.3, 1 m, sector bend (2 m, pi/12, no edges), 1 m, thin
K1L -0.3, 1 m, bend, 1 m, as closed-form 3x3 (x, px, delta) and 2x2 (y)
matrices. Periodic beta, alfa and dispersion at the start from the
one-turn matrices; the phase summed element by element. The radiation
integrals per bend from its half-body terms, half the length at the
entry and half at the exit: I1 = Int D / rho, I2 = Int 1 / rho^2,
I3 = Int 1 / rho^3, I4 = Int D / rho^3, I5 = Int H / rho^3 with
H = gamma D^2 + 2 alfa D D' + beta D'^2."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

th = math.pi / 12
rho = 2 / th


def mul(a, b):
    n = len(a)
    return [[sum(a[i][k] * b[k][j] for k in range(n)) for j in range(n)] for i in range(n)]


def elem(kind, v):
    if kind == 'Q':
        return [[1, 0, 0], [-v, 1, 0], [0, 0, 1]], [[1, 0], [v, 1]]
    if kind == 'D':
        return [[1, v, 0], [0, 1, 0], [0, 0, 1]], [[1, v], [0, 1]]
    c, s = math.cos(th), math.sin(th)
    return [[c, rho * s, rho * (1 - c)], [-s / rho, c, s], [0, 0, 1]], [[1, 2.0], [0, 1]]


ring = 12 * [('Q', 0.3), ('D', 1), ('B', 0), ('D', 1), ('Q', -0.3), ('D', 1), ('B', 0), ('D', 1)]
Mx, My = [[float(i == j) for j in range(3)] for i in range(3)], [[1.0, 0.0], [0.0, 1.0]]
for e in ring:
    ex, ey = elem(*e)
    Mx, My = mul(ex, Mx), mul(ey, My)


def periodic(m):
    c = (m[0][0] + m[1][1]) / 2
    s = math.copysign(math.sqrt(1 - c * c), m[0][1])
    return m[0][1] / s, (m[0][0] - m[1][1]) / (2 * s)


bx, ax = periodic(Mx)
by, ay = periodic(My)
a, b, c, d = 1 - Mx[0][0], -Mx[0][1], -Mx[1][0], 1 - Mx[1][1]
D, Dp = (d * Mx[0][2] - b * Mx[1][2]) / (a * d - b * c), (a * Mx[1][2] - c * Mx[0][2]) / (a * d - b * c)
dx0 = D
bet, alf, mux = bx, ax, 0.0
I = [0.0] * 5


def body(bet, alf, D, Dp, w):
    H = (1 + alf * alf) / bet * D * D + 2 * alf * D * Dp + bet * Dp * Dp
    for n, v in enumerate((D / rho, 1 / rho ** 2, 1 / rho ** 3, D / rho ** 3, H / rho ** 3)):
        I[n] += v * w


for e in ring:
    ex, _ = elem(*e)
    if e[0] == 'B':
        body(bet, alf, D, Dp, 2.0 / 2)
    g = (1 + alf * alf) / bet
    mux += math.atan2(ex[0][1], ex[0][0] * bet - ex[0][1] * alf)
    bet, alf = (ex[0][0] ** 2 * bet - 2 * ex[0][0] * ex[0][1] * alf + ex[0][1] ** 2 * g,
                -ex[0][0] * ex[1][0] * bet + (ex[0][0] * ex[1][1] + ex[0][1] * ex[1][0]) * alf - ex[0][1] * ex[1][1] * g)
    D, Dp = ex[0][0] * D + ex[0][1] * Dp + ex[0][2], ex[1][0] * D + ex[1][1] * Dp + ex[1][2]
    if e[0] == 'B':
        body(bet, alf, D, Dp, 2.0 / 2)
vals = {'BETX': bx, 'ALFX': ax, 'MUX': mux / (2 * math.pi), 'BETY': by, 'DX': dx0, 'CIRC': 96.0,
        'I1': I[0], 'I2': I[1], 'I3': I[2], 'I4': I[3], 'I5': I[4], 'I5I2': I[4] / I[1], 'I5I1': I[4] / I[0]}
print(' '.join('%s %.6E' % kv for kv in vals.items()))
case = 'cases/fit/cell_ring_integrals.in'
# 7 digits, d.ddddddE+ee: half a unit of the seventh.
for k, v in vals.items():
    pin(case, r'^!CHECK(?:-NEXT)?: +%s +(\S+)$' % k, v, 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) - 6))
done()

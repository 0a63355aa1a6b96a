#!/usr/bin/env python3
"""Oracle of the matched octupole of cases/fit/global_static.in: three
thin FODO cells (K1L 0.25 and -0.2, drifts of 4 m), a thin octupole at
the first focusing lens. The periodic beta x at the octupole from the
2x2 one-turn matrix (beta = m12 / sin mu); gamma x = (1 + alfa^2) / beta
is constant along each drift. First-order perturbation theory gives
DQ1DE1 = K3L bx^2 / (32 pi) + 3 Sum L gx^2 / (32 pi) over the drifts, so
the match to 3 needs K3L = (3 - the drift term) / (bx^2 / (32 pi))."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2)] for i in range(2)]


elems = 3 * [('Q', 0.25), ('D', 4.0), ('Q', -0.2), ('D', 4.0)]


def mat(e): return [[1, 0], [-e[1], 1]] if e[0] == 'Q' else [[1, e[1]], [0, 1]]


m = [[1, 0], [0, 1]]
for e in elems:
    m = mul(mat(e), m)
c = (m[0][0] + m[1][1]) / 2
s = math.copysign(math.sqrt(1 - c * c), m[0][1])
bx, ax = m[0][1] / s, (m[0][0] - m[1][1]) / (2 * s)
bet, alf, drifts = bx, ax, 0.0
for e in elems:
    if e[0] == 'D':
        drifts += e[1] * ((1 + alf * alf) / bet) ** 2
    M = mat(e)
    g = (1 + alf * alf) / bet  # Twiss transport: beta' = m11^2 b - 2 m11 m12 a + m12^2 g
    bet, alf = (M[0][0] ** 2 * bet - 2 * M[0][0] * M[0][1] * alf + M[0][1] ** 2 * g,
                -M[0][0] * M[1][0] * bet + (M[0][0] * M[1][1] + M[0][1] * M[1][0]) * alf - M[0][1] * M[1][1] * g)
assert abs(bet - bx) < 1e-9 and abs(alf - ax) < 1e-9  # periodic
oct_term = bx * bx / (32 * math.pi)
drift_term = 3 * drifts / (32 * math.pi)
k3l = (3 - drift_term) / oct_term
print('bx %.9f  drift term %.12f  octupole term %.10f  K3L %.10f' % (bx, drift_term, oct_term, k3l))
case = 'cases/fit/global_static.in'
# The head comment's figures to their last digit (half a unit); the
# matched value prints 7 digits, 1.983722E+00 (half a unit, 5e-7).
pin(case, r'bx = ([\d.]+) \(closed form', bx, 5e-8)
pin(case, r'K3L = \(3 - ([\d.]+)\)', drift_term, 5e-11)
pin(case, r'K3L = \(3 - [\d.]+\)/([\d.]+)', oct_term, 5e-9)
pin(case, r'K3L = \(3 - [\d.]+\)/[\d.]+ = ([\d.]+)\.', k3l, 5e-9)
pin(case, r'^!CHECK: +QO +K3L +(\S+)', k3l, 5e-7)
done()

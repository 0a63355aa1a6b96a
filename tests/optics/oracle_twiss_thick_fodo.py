#!/usr/bin/env python3
"""Oracle of cases/optics/twiss_thick_fodo.in: the cell QF (1 m, K1 0.3),
4 m, QD (1 m, K1 -0.3), 4 m as the product of closed-form 2x2 matrices
(cos, sin/k, cosh, sinh/k); cos mu = half the trace, sin mu with the sign
of m12, beta = m12 / sin mu. Of the element ends the largest beta x is
at the cell's start (the ends of QF), and beta y the same at QD's by the
symmetry of the cell."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2)] for i in range(2)]


def quad(k1, l):
    r = math.sqrt(abs(k1))
    if k1 > 0:
        return [[math.cos(r * l), math.sin(r * l) / r], [-r * math.sin(r * l), math.cos(r * l)]]
    return [[math.cosh(r * l), math.sinh(r * l) / r], [r * math.sinh(r * l), math.cosh(r * l)]]


def drift(l): return [[1, l], [0, 1]]


def turn(elems):
    m = [[1, 0], [0, 1]]
    for e in elems:
        m = mul(e, m)
    c = (m[0][0] + m[1][1]) / 2
    s = math.copysign(math.sqrt(1 - c * c), m[0][1])
    return (math.atan2(s, c) % (2 * math.pi)) / (2 * math.pi), m[0][1] / s


k = 0.3
qx, bmax = turn([quad(k, 1), drift(4), quad(-k, 1), drift(4)])
qy, _ = turn([quad(-k, 1), drift(4), quad(k, 1), drift(4)])
assert bmax > turn([drift(4), quad(k, 1), drift(4), quad(-k, 1)])[1]
print('Q %.9f %.9f  beta max %.9f' % (qx, qy, bmax))
case = 'cases/optics/twiss_thick_fodo.in'
# The summary prints 6 decimals, as does the head comment: half a unit.
pin(case, r'Qx += +([\d.]+)', qx, 5e-7)
pin(case, r'Qy += +([\d.]+)', qy, 5e-7)
pin(case, r'computed apart[^Q]*Q = ([\d.]+),', qx, 5e-7)
pin(case, r'beta max = ([\d.]+) in both', bmax, 5e-7)
done()

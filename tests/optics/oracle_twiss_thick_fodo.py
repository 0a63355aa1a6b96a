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
from ringmat import focus, mul, periodic


quad = focus


def drift(l): return focus(0, l)


def turn(elems):
    m = [[1, 0], [0, 1]]
    for e in elems:
        m = mul(e, m)
    beta, _, mu = periodic(m)
    return mu / (2 * math.pi), beta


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

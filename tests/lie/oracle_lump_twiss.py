#!/usr/bin/env python3
"""Oracle of the tunes of cases/lie/lump_twiss.in: the cell QF (0.5 m, K1
1.2), 2 m, the sextupole as a 0.2 m drift (no orbit), QD, 2 m as the
product of closed-form 2x2 matrices; four cells of phase advance below
pi each give Q = 4 acos(tr / 2) / 2 pi."""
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


def tune(k):
    m = [[1, 0], [0, 1]]
    for e in (quad(k, 0.5), [[1, 2], [0, 1]], [[1, 0.2], [0, 1]], quad(-k, 0.5), [[1, 2], [0, 1]]):
        m = mul(e, m)
    return 4 * math.acos((m[0][0] + m[1][1]) / 2) / (2 * math.pi)


qx, qy = tune(1.2), tune(-1.2)
print('Q %.9f %.9f' % (qx, qy))
case = 'cases/lie/lump_twiss.in'
# The summary prints 6 decimals, as does the head comment: half a unit.
pin(case, r'Qx += +([\d.]+)', qx, 5e-7)
pin(case, r'Qy += +([\d.]+)', qy, 5e-7)
pin(case, r'acos\(tr/2\)/2pi = ([\d.]+)\)', qx, 5e-7)
done()

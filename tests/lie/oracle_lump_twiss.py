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
from ringmat import focus, mul


def tune(k):
    m = [[1, 0], [0, 1]]
    for e in (focus(k, 0.5), [[1, 2], [0, 1]], [[1, 0.2], [0, 1]], focus(-k, 0.5), [[1, 2], [0, 1]]):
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

#!/usr/bin/env python3
"""Oracle of cases/lie/lie3_linear.in: the ray x = 1e-3, py = -2e-4 after
ten turns of four cells (QF 0.5 m K1 0.8, 1 m, QD, 1 m) at pt = 0, in
40-digit decimal arithmetic; thick quadrupole matrices (cos, sin, cosh,
sinh by their series) with the exact drift x += L px / sqrt(1 - px^2 -
py^2) for the LIE3 table, and with the drift matrix (the pure power M^40
of the cell matrices) for the table through the order-2 lumps."""
import math
import os
import sys
from decimal import Decimal as D, getcontext
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
from decmaps import quad, drift
getcontext().prec = 40


def track(exact):
    z = [D('1e-3'), D(0), D(0), D('-2e-4')]
    for _ in range(40):
        z = drift(quad(z, D('0.5'), D('0.8')), 1, exact)
        z = drift(quad(z, D('0.5'), D('-0.8')), 1, exact)
    return z


# The listings print 12 significant digits, 0.dddE+ee: half a unit of the
# twelfth.
def half12(v): return 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - 12)


case = 'cases/lie/lie3_linear.in'
num = r'-?\d?\.\d+E[-+]\d+'
for exact, table, end, ray in ((True, 'TR', 'Listing of table "TL', 2), (False, 'TL', None, 1)):
    z = track(exact)
    print(table, ' '.join('%.11E' % v for v in z))
    for c in range(4):
        rx = r'^!CHECK: +%d' % ray + c * (r' +' + num) + r' +(' + num + ')'
        pin(case, rx, float(z[c]), half12(z[c]), after='Listing of table "%s' % table, before=end)
done()

#!/usr/bin/env python3
"""Oracle of the x, px, y, py columns and the normalised prints of
cases/track/ring_linear.in: ten turns of four cells (QF 0.5 m K1 0.8, 1 m,
QD, 1 m) in 40-digit decimal arithmetic, at pt = 0: thick quadrupole
matrices (cos, sin, cosh, sinh by their series) and the exact drift
x += L px / sqrt(1 - px^2 - py^2). Ray 1 starts at W = 1, phase 0.1 of the
periodic Twiss functions of the one-turn matrix (cos mu = half its trace,
beta = m12 / sin mu, alfa = (m11 - m22) / (2 sin mu)); the prints give
qn = x / sqrt(beta ex), pn = (alfa x + beta px) / sqrt(beta ex),
W = qn^2 + pn^2 and phi = atan2(-pn, qn) / 2 pi (mod 1)."""
import math
import os
import sys
from decimal import Decimal as D, getcontext
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
from decmaps import quad, drift
getcontext().prec = 40


def cell(z, exact=True):
    go = lambda z, l: drift(z, l, exact)
    for _ in range(4):
        z = go(quad(z, D('0.5'), D('0.8')), D(1))
        z = go(quad(z, D('0.5'), D('-0.8')), D(1))
    return z


def twiss(i):  # plane i of the one-turn matrix, from its columns
    a = cell([D(int(i == 0)), D(0), D(int(i == 2)), D(0)], False)
    b = cell([D(0), D(int(i == 0)), D(0), D(int(i == 2))], False)
    m11, m21, m12, m22 = a[i], a[i + 1], b[i], b[i + 1]
    cmu = (m11 + m22) / 2
    smu = (1 - cmu * cmu).sqrt() * (1 if m12 > 0 else -1)
    return m12 / smu, (m11 - m22) / (2 * smu)


ex = D('1e-6')
bx, ax = twiss(0)
print('betx %.15f alfx %.15f' % (bx, ax))
c1, s1 = D(math.cos(0.2 * math.pi)), D(math.sin(0.2 * math.pi))
rays = [[(ex * bx).sqrt() * c1, (ex / bx).sqrt() * (-s1 - ax * c1), D(0), D(0)],
        [D('1e-3'), D(0), D(0), D('-2e-4')]]
seen = {0: [list(r) for r in rays]}
for turn in range(1, 11):
    rays = [cell(z) for z in rays]
    seen[turn] = [list(r) for r in rays]


def normal(z):
    x, px = z[0], z[1]
    qn = x / (bx * ex).sqrt()
    pn = (ax * x + bx * px) / (bx * ex).sqrt()
    return qn, pn, qn * qn + pn * pn, (math.atan2(-pn, qn) / (2 * math.pi)) % 1


case = 'cases/track/ring_linear.in'
# The table prints 12 significant digits, 0.dddE+ee: half a unit of the
# twelfth.
def half12(v): return 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - 12) if v else 1e-30
num = r'-?\d?\.\d+(?:E[-+]\d+)?'
for n, z in enumerate(seen[10]):
    print('ray', n + 1, ' '.join('%.11E' % v for v in z))
    for c in range(4):
        rx = r'^!CHECK-NEXT: +10 +%d' % (n + 1) + c * (r' +' + num) + r' +(' + num + ')'
        pin(case, rx, float(z[c]), half12(z[c]))
# E11 of the header, sqrt(betx), to 12 digits.
pin(case, r'@ E11 +%le +(\S+)', float(bx.sqrt()), 5e-12)
# The prints carry 8 decimals: half a unit, 5e-9.
heads = [('Initial particle positions before turn', 0, (1, 2)),
         ('Particle positions after turn       5', 5, (1, 2)),
         ('Final particle positions after turn      10', 10, (1,))]
for h, (head, turn, which) in enumerate(heads):
    end = heads[h + 1][0] if h + 1 < len(heads) else None
    for n in which:
        z = seen[turn][n - 1]
        vals = [z[0], z[1]] + list(normal(z))
        print(head, n, ' '.join('%.8f' % v for v in vals))
        for c, v in enumerate(vals):
            rx = r'^!CHECK(?:-NEXT)?: +%d +x' % n + c * r' +\S+' + r' +(\S+)'
            pin(case, rx, float(v), 5e-9, after=head, before=end)
done()

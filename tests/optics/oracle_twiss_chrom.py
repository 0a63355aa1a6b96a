#!/usr/bin/env python3
"""Oracle of the chromatic listing of cases/optics/twiss_chrom.in: drift
2 m, thin lens K1L 0.1, drift 3 m from BETX 10, ALFX 0, BETY 7, ALFY 0.4,
DX 1, DPX 0.1, DY 0.5, DPY -0.05. The lattice functions at delta = +-e
(a drift of length L / (1 + delta), the lens independent of delta) give
by central differences B = (1/beta) dbeta/ddelta, A = dalfa/ddelta -
(alfa/beta) dbeta/ddelta, W = hypot(A, B), Phi = atan2(A, B) / 2 pi and
Dmu = dmu/ddelta / 2 pi; the second-order dispersion D'' += L (D''p - D'p)
in a drift and D''p -= k D'' in the lens (k = K1L in x, -K1L in y)."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

line = [('D2', 'D', 2.0), ('QT', 'Q', 0.1), ('D3', 'D', 3.0)]


def walk(bet, alf, sign, delta):
    """beta, alfa, mu after each element at delta."""
    out, mu = [], 0.0
    for _, kind, v in line:
        g = (1 + alf * alf) / bet
        if kind == 'D':
            l = v / (1 + delta)
            mu += math.atan2(l, bet - l * alf)
            bet, alf = bet - 2 * l * alf + l * l * g, alf - l * g
        else:
            alf += sign * v * bet
        out.append((bet, alf, mu))
    return out


def plane(bet0, alf0, d0, dp0, sign):
    e = 1e-6
    up, dn, mid = walk(bet0, alf0, sign, e), walk(bet0, alf0, sign, -e), walk(bet0, alf0, sign, 0.0)
    rows, D, Dp, DD, DDp = [], d0, dp0, 0.0, 0.0
    for (name, kind, v), u, d, m in zip(line, up, dn, mid):
        if kind == 'D':
            DD += v * (DDp - Dp)
            D += v * Dp
        else:
            DDp -= sign * v * DD
            Dp -= sign * v * D
        db, da = (u[0] - d[0]) / (2 * e), (u[1] - d[1]) / (2 * e)
        B, A = db / m[0], da - m[1] / m[0] * db
        rows.append((math.hypot(A, B), (math.atan2(A, B) / (2 * math.pi)) % 1,
                     (u[2] - d[2]) / (2 * e) / (2 * math.pi), DD, DDp))
    return rows


x = plane(10.0, 0.0, 1.0, 0.1, 1)
y = plane(7.0, 0.4, 0.5, -0.05, -1)
case = 'cases/optics/twiss_chrom.in'
# 3 decimals: half a unit, 5e-4.
for i, ((name, _, _), rx, ry) in enumerate(zip(line, x, y), 1):
    vals = rx + ry
    print(name, ' '.join('%.3f' % v for v in vals))
    for c, v in enumerate(vals):
        pin(case, r'^!CHECK-NEXT: +%d %s +1 +\S+' % (i, name) + r' +\S+' * c + r' +(\S+)', v, 5e-4,
            after='Chromatic functions.')
    if i == 3:
        for c, v in enumerate(vals):
            pin(case, r'^!CHECK-NEXT:  end   TL +1 +\S+' + r' +\S+' * c + r' +(\S+)', v, 5e-4)
done()

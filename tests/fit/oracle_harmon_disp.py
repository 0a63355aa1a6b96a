#!/usr/bin/env python3
"""Closed orbit x(delta) of the thin HTUNE cell (quadrupoles k/(1+delta),
dipole kicks K0L delta/(1+delta), sextupoles k2l x^2/2/(1+delta)):
x = D delta + D1 delta^2 + D2 delta^3, so that D1 and D2 are the first and
second derivatives of the dispersion x/delta at the start of the cell."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
k = 0.5; a = 0.05; L = 1.5

def turn(x, xp, dl, kf, kd):
    def quad(x, xp, kk): return x, xp - kk * x / (1 + dl)
    def sext(x, xp, kk): return x, xp - kk * x * x / 2 / (1 + dl)
    def drift(x, xp): return x + L * xp, xp
    def bend(x, xp): return x, xp + a * dl / (1 + dl)
    x, xp = quad(x, xp, k); x, xp = sext(x, xp, kf); x, xp = drift(x, xp)
    x, xp = bend(x, xp); x, xp = drift(x, xp)
    x, xp = quad(x, xp, -k); x, xp = sext(x, xp, kd); x, xp = drift(x, xp)
    x, xp = bend(x, xp); x, xp = drift(x, xp)
    return x, xp

def co(dl, kf, kd):
    x, xp = 0.0, 0.0
    for it in range(40):
        f0 = turn(x, xp, dl, kf, kd)
        e = 1e-6
        fa = turn(x + e, xp, dl, kf, kd); fb = turn(x - e, xp, dl, kf, kd)
        ga = turn(x, xp + e, dl, kf, kd); gb = turn(x, xp - e, dl, kf, kd)
        a11 = (fa[0] - fb[0]) / (2 * e) - 1; a21 = (fa[1] - fb[1]) / (2 * e)
        a12 = (ga[0] - gb[0]) / (2 * e); a22 = (ga[1] - gb[1]) / (2 * e) - 1
        r0 = f0[0] - x; r1 = f0[1] - xp
        det = a11 * a22 - a12 * a21
        x -= (r0 * a22 - a12 * r1) / det
        xp -= (a11 * r1 - a21 * r0) / det
    return x

for kf, kd in ((0.0, 0.0), (15.0 / 11.0, -3.0)):
    h = 2e-3
    xs = [co(i * h, kf, kd) for i in range(-3, 4)]
    d1 = (xs[4] - xs[2]) / (2 * h)
    d2 = (xs[4] - 2 * xs[3] + xs[2]) / h ** 2
    d3 = (xs[5] - 2 * xs[4] + 2 * xs[2] - xs[1]) / (2 * h ** 3)
    print("K2L %.6f %.6f: D %.6f  first %.6f  second %.6f" % (kf, kd, d1, d2 / 2, d3 / 6))

    if kf:
        got = (d1, d2 / 2, d3 / 6)
# The HFUNCT listing at the start of the tuned cell, 7 digits. The steps
# of h = 2e-3 leave about 2e-7 in the first two figures and 1e-5 in the
# third, hence the tolerances.
c = 'cases/fit/harmon_hfunct.in'
for k, (v, tol) in enumerate(zip(got, (1e-6, 1e-6, 2e-5))):
    pin(c, r'at interaction point' + k * r' +\S+' + r' +(\S+)', v, tol)
done()

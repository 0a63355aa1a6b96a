#!/usr/bin/env python3
"""Chromaticity of a thick FODO cell (QF 0.5 m K1 0.8, 2 m, QD 0.5 m K1
-0.8, 2 m) from the tunes at delta = +-1e-5 (gradients K1/(1+delta)): the
exact first-order chromaticity, which the thick-quadrupole terms give."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

def quad(l, k):
    if k > 0:
        w = math.sqrt(k)
        return [[math.cos(w * l), math.sin(w * l) / w], [-w * math.sin(w * l), math.cos(w * l)]]
    w = math.sqrt(-k)
    return [[math.cosh(w * l), math.sinh(w * l) / w], [w * math.sinh(w * l), math.cosh(w * l)]]

def mul(a, b):
    return [[a[0][0] * b[0][0] + a[0][1] * b[1][0], a[0][0] * b[0][1] + a[0][1] * b[1][1]],
            [a[1][0] * b[0][0] + a[1][1] * b[1][0], a[1][0] * b[0][1] + a[1][1] * b[1][1]]]

def tune(dl, s):
    d = [[1, 2.0], [0, 1]]
    m = mul(d, mul(quad(0.5, -s * 0.8 / (1 + dl)), mul(d, quad(0.5, s * 0.8 / (1 + dl)))))
    return math.acos((m[0][0] + m[1][1]) / 2) / (2 * math.pi)

h = 1e-5
for s, p in ((1, 'x'), (-1, 'y')):
    print(p, 'Q %.6f' % tune(0, s), "Q' %.6f" % ((tune(h, s) - tune(-h, s)) / (2 * h)))

c = 'cases/fit/harmon_thick.in'
xi = (tune(h, 1) - tune(-h, 1)) / (2 * h)
xiy = (tune(h, -1) - tune(-h, -1)) / (2 * h)
pin(c, r'Chromaticity: Horizontal = +(\S+),', xi, 1e-6)
pin(c, r'Chromaticity: Horizontal = +\S+, +vertical = +(\S+)', xiy, 1e-6)
pin(c, r'give the chromaticity (\S+) in both', xi, 1e-6)
done()

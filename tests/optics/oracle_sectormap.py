#!/usr/bin/env python3
"""Oracle of the sector maps of cases/optics/sectormap.in: the second-order
map of a thin lens (K1L 0.1: px -= k x, py += k y) followed by the exact
drift of 2 m (x += L px / pz, y += L py / pz, t += L (1/beta - (1/beta +
pt) / pz), pz = sqrt(1 + 2 pt / beta + pt^2 - px^2 - py^2)) for 3 GeV
electrons, composed as polynomials truncated at order two. R_ij is the
linear coefficient of z_j in z_i; T_ijk half the coefficient of z_j z_k
(j != k), or all of it (j = k). The file lists the kick, then R by
columns, then T with i along a line and j, k in the order of the lines."""
import itertools
import math
import os
import sys
from decimal import Decimal as D, getcontext
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
getcontext().prec = 40  # pt^2 in t: terms of order 1 that cancel to 1e-8


def poly(c=0, var=None):  # {exponent tuple: coefficient}, order <= 2
    p = {(0,) * 6: c} if c else {}
    if var is not None:
        p[tuple(int(i == var) for i in range(6))] = 1
    return p


def add(*ps):
    r = {}
    for p in ps:
        for e, c in p.items():
            r[e] = r.get(e, 0) + c
    return r


def scale(p, s): return {e: c * s for e, c in p.items()}


def mul(p, q):
    r = {}
    for (e, c), (f, d) in itertools.product(p.items(), q.items()):
        g = tuple(a + b for a, b in zip(e, f))
        if sum(g) <= 2:
            r[g] = r.get(g, 0) + c * d
    return r


me = D('0.000510998902')  # GeV, electron rest energy (1998 value)
gam = 3 / me
beta = (1 - 1 / gam ** 2).sqrt()
k, L = D('0.1'), D(2)
z = [poly(var=i) for i in range(6)]
x, px, y, py, t, pt = z
px = add(px, scale(x, -k))
py = add(py, scale(y, k))
u = add(scale(pt, 2 / beta), mul(pt, pt), scale(mul(px, px), -1), scale(mul(py, py), -1))
inv_pz = add(poly(1), scale(u, D('-0.5')), scale(mul(u, u), D(3) / 8))  # (1 + u)^-1/2, u of order >= 1
x = add(x, scale(mul(px, inv_pz), L))
y = add(y, scale(mul(py, inv_pz), L))
t = add(t, poly(L / beta), scale(mul(add(poly(1 / beta), pt), inv_pz), -L))
out = [x, px, y, py, t, pt]
R = [[float(o.get(tuple(int(m == j) for m in range(6)), 0)) for j in range(6)] for o in out]
T = [[[0.0] * 6 for _ in range(6)] for _ in range(6)]
for i, o in enumerate(out):
    for j in range(6):
        for kk in range(6):
            e = [0] * 6
            e[j] += 1
            e[kk] += 1
            c = o.get(tuple(e), 0)
            T[i][j][kk] = float(c if j == kk else c / 2)
assert abs(out[4].get((0,) * 6, 0)) < 1e-15  # the reference orbit keeps t = 0


# 8 significant digits, 0.ddddddddE+ee: half a unit of the eighth.
def half8(v): return 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - 8) if v else 5e-17


def lines(rmat, tmat):
    yield [0.0] * 6
    for j in range(6):
        yield [rmat[i][j] for i in range(6)]
    for kk in range(6):
        for j in range(6):
            yield [tmat[i][j][kk] for i in range(6)]


case = 'cases/optics/sectormap.in'
unit = [[float(i == j) for j in range(6)] for i in range(6)]
zero = [[[0.0] * 6 for _ in range(6)] for _ in range(6)]
for head, end, (rm, tm) in (('2.00000        D', '2.00000        SL', (R, T)),
                            ('2.00000        SL', '!CHECK-IN: empty.map', (unit, zero))):
    for n, row in enumerate(lines(rm, tm)):
        for c, v in enumerate(row):
            rx = r'\A(?:.*\n){%d}!CHECK-NEXT:(?: +\S+){%d} +(\S+)' % (n + 1, c)
            pin(case, rx, v, half8(v), after=head, before=end)
print('R56 %.8E  T566 %.8E' % (R[4][5], T[4][5][5]))
done()

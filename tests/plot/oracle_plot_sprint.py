#!/usr/bin/env python3
"""Oracle of the SPRINT rows of cases/plot/plot_sprint.in: lattice functions
inside the elements of the 40-cell FODO ring (QF, QD 0.5 m, K1 +-0.8;
1 m sector bends of 2 pi / 80 with weak focusing h^2; 0.5 m drifts), from
the periodic solution of the cell's closed-form thick matrices (3x3 in
x, px, delta; 2x2 in y) carried to each position through the elements
before it and the part of the one it lies in."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

h = 2 * math.pi / 80



def mul(a, b):
    n = len(a)
    return [[sum(a[i][k] * b[k][j] for k in range(n)) for j in range(n)] for i in range(n)]


def focus(k, l):
    r = math.sqrt(abs(k))
    if k > 0:
        return [[math.cos(r * l), math.sin(r * l) / r], [-r * math.sin(r * l), math.cos(r * l)]]
    if k < 0:
        return [[math.cosh(r * l), math.sinh(r * l) / r], [r * math.sinh(r * l), math.cosh(r * l)]]
    return [[1, l], [0, 1]]


def elem(kind, l, k=0.0):
    if kind == 'B':
        c, s = math.cos(h * l), math.sin(h * l)
        return [[c, s / h, (1 - c) / h], [-h * s, c, s], [0, 0, 1]], focus(0, l)
    m = focus(k, l)
    return [[m[0][0], m[0][1], 0], [m[1][0], m[1][1], 0], [0, 0, 1]], focus(-k, l)


cell = [('QF', 'Q', 0.5, 0.8), ('D', 'D', 0.5), ('B', 'B', 1.0), ('D', 'D', 0.5), ('QD', 'Q', 0.5, -0.8),
        ('D', 'D', 0.5), ('B', 'B', 1.0), ('D', 'D', 0.5)]
Mx, My = [[float(i == j) for j in range(3)] for i in range(3)], [[1.0, 0.0], [0.0, 1.0]]
for e in cell:
    ex, ey = elem(e[1], *e[2:])
    Mx, My = mul(ex, Mx), mul(ey, My)


def periodic(m):
    c = (m[0][0] + m[1][1]) / 2
    s = math.copysign(math.sqrt(1 - c * c), m[0][1])
    return m[0][1] / s, (m[0][0] - m[1][1]) / (2 * s)


bx0, ax0 = periodic(Mx)
by0, ay0 = periodic(My)
a, b, c, d = 1 - Mx[0][0], -Mx[0][1], -Mx[1][0], 1 - Mx[1][1]
D0 = (d * Mx[0][2] - b * Mx[1][2]) / (a * d - b * c)
Dp0 = (a * Mx[1][2] - c * Mx[0][2]) / (a * d - b * c)


def at(s):
    """BETX, BETY, MUX, DX at s (modulo the cell)."""
    s %= 5.0
    bx, ax, by, ay, D, Dp, mux = bx0, ax0, by0, ay0, D0, Dp0, 0.0
    pos = 0.0
    for e in cell:
        l = min(e[2], s - pos)
        if l <= 0:
            break
        ex, ey = elem(e[1], l, *e[3:])
        mux += math.atan2(ex[0][1], ex[0][0] * bx - ex[0][1] * ax)
        gx, gy = (1 + ax * ax) / bx, (1 + ay * ay) / by
        bx, ax = (ex[0][0] ** 2 * bx - 2 * ex[0][0] * ex[0][1] * ax + ex[0][1] ** 2 * gx,
                  -ex[0][0] * ex[1][0] * bx + (ex[0][0] * ex[1][1] + ex[0][1] * ex[1][0]) * ax - ex[0][1] * ex[1][1] * gx)
        by, ay = (ey[0][0] ** 2 * by - 2 * ey[0][0] * ey[0][1] * ay + ey[0][1] ** 2 * gy,
                  -ey[0][0] * ey[1][0] * by + (ey[0][0] * ey[1][1] + ey[0][1] * ey[1][0]) * ay - ey[0][1] * ey[1][1] * gy)
        D, Dp = ex[0][0] * D + ex[0][1] * Dp + ex[0][2], ex[1][0] * D + ex[1][1] * Dp + ex[1][2]
        pos += e[2]
    return bx, by, mux / (2 * math.pi), D


case = 'cases/plot/plot_sprint.in'
num = r'(-?\d\.\d+E[-+]\d+)'


# 7 digits, d.ddddddE+ee: half a unit of the seventh for the print, and as
# much again for the table's start values kept as single reals (relative
# 6e-8), which move the seventh digit of MUX, DX and BETY by up to 0.8 of
# a unit here: one unit in all.
def unit7(v): return 10.0 ** (math.floor(math.log10(abs(v))) - 6)


for s, cols, head, end in ((0.25, 4, '!CHECK-IN: sprint', '!CHECK-IN: rep'), (0.75, 4, '!CHECK-IN: sprint', '!CHECK-IN: rep'),
                           (1.5, 4, '!CHECK-IN: sprint', '!CHECK-IN: rep'), (2.75, 4, '!CHECK-IN: sprint', '!CHECK-IN: rep'),
                           (5.25, 2, '!CHECK-IN: rep', '!CHECK-IN: pos'), (10.25, 2, '!CHECK-IN: rep', '!CHECK-IN: pos'),
                           (15.25, 2, '!CHECK-IN: rep', '!CHECK-IN: pos'), (12.0, 2, '!CHECK-IN: pos', None),
                           (3.5, 2, '!CHECK-IN: pos', None)):
    vals = at(s)
    print(s, ' '.join('%.9E' % v for v in vals))
    stxt = ('%.8E' % s).replace('.', r'\.').replace('+', r'\+')
    for c in range(cols):
        pin(case, r'^!CHECK-NEXT: +%s' % stxt + r' +\S+' * c + r' +' + num, vals[c], unit7(vals[c]),
            after=head, before=end)
done()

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
from ringmat import dispersion, one_turn, periodic, thick_element, twiss_step

h = 2 * math.pi / 80


def elem(kind, l, k=0.0):
    return thick_element(kind, l, k, h)


cell = [('QF', 'Q', 0.5, 0.8), ('D', 'D', 0.5), ('B', 'B', 1.0), ('D', 'D', 0.5), ('QD', 'Q', 0.5, -0.8),
        ('D', 'D', 0.5), ('B', 'B', 1.0), ('D', 'D', 0.5)]
Mx, My = one_turn([e[1:] for e in cell], elem)
bx0, ax0, _ = periodic(Mx)
by0, ay0, _ = periodic(My)
D0, Dp0 = dispersion(Mx)


def at10(s):
    """The ten columns at s (modulo the cell) in the order SPRINT prints
    them: BETX, BETY, ALFX, ALFY, MUX, MUY, DX, DY, DPX, DPY."""
    s %= 5.0
    bx, ax, by, ay, D, Dp, mux, muy = bx0, ax0, by0, ay0, D0, Dp0, 0.0, 0.0
    pos = 0.0
    for e in cell:
        l = min(e[2], s - pos)
        if l <= 0:
            break
        ex, ey = elem(e[1], l, *e[3:])
        mux += math.atan2(ex[0][1], ex[0][0] * bx - ex[0][1] * ax)
        muy += math.atan2(ey[0][1], ey[0][0] * by - ey[0][1] * ay)
        bx, ax = twiss_step(ex, bx, ax)
        by, ay = twiss_step(ey, by, ay)
        D, Dp = ex[0][0] * D + ex[0][1] * Dp + ex[0][2], ex[1][0] * D + ex[1][1] * Dp + ex[1][2]
        pos += e[2]
    return bx, by, ax, ay, mux / (2 * math.pi), muy / (2 * math.pi), D, 0.0, Dp, 0.0


def at(s):
    """BETX, BETY, MUX, DX at s (modulo the cell)."""
    v = at10(s)
    return v[0], v[1], v[4], v[6]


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
# Every column at a point inside QF and at the centres of the first drift
# and of both bends (file "mid"): the alphas and slopes there are not zero.
# The start values as single reals move an alpha or a slope by up to 4e-7
# (6e-8 of beta), so those take that much more than a unit of the seventh
# digit; the exact zeros of DY and DPY are the case's own lines.
for s in (0.125, 0.75, 1.5, 4.0):
    vals = at10(s)
    print(s, ' '.join('%.9E' % v for v in vals))
    stxt = ('%.8E' % s).replace('.', r'\.').replace('+', r'\+')
    for c, v in enumerate(vals):
        if v == 0.0:
            continue
        extra = 4e-7 if c in (2, 3, 8) else 0.0
        pin(case, r'^!CHECK-NEXT: +%s' % stxt + r' +\S+' * c + r' +' + num, v, unit7(v) + extra,
            after='!CHECK-IN: mid', before='!CHECK-IN: sprint')
# The plot's first five DPX points of the cell, s = j/30 m inside QF, as
# single reals with six digits: a unit of the sixth, and the start values'
# 4e-7 again.
for j in range(5):
    v = at10(j / 30.0)[8]
    pin(case, r'^!CHECK-NEXT: +(?:\S+ +){%d}(-?\d\.\d+(?:E[-+]\d+)?)' % j, v, 1e-6 + 4e-7,
        after='!CHECK:  curve annotation              =DPX', before='!CHECK-ABSENT')
done()

#!/usr/bin/env python3
"""Oracle of the summary of cases/optics/twiss_ring_summary.in: 8 cells of
thin QF (K1L 0.2), 1.5 m, sector bend (2 m, angle 2 pi/16, no edges),
1.5 m, thin QD, 1.5 m, bend, 1.5 m, as closed-form 3x3 matrices (x, px,
delta) and 2x2 ones in y. Periodic beta and dispersion at the start from
the one-turn matrices, transported to every element exit; momentum
compaction (1/C) Int D / rho ds over the bends in closed form, gamma(tr)
= 1 / sqrt(alfa); the maxima and r.m.s. over the 64 element exits."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

th = 2 * math.pi / 16
rho = 2 / th


def mul(a, b):
    n = len(a)
    return [[sum(a[i][k] * b[k][j] for k in range(n)) for j in range(n)] for i in range(n)]


def elem(kind, v):  # (3x3 x-matrix, 2x2 y-matrix)
    if kind == 'Q':
        return [[1, 0, 0], [-v, 1, 0], [0, 0, 1]], [[1, 0], [v, 1]]
    if kind == 'D':
        return [[1, v, 0], [0, 1, 0], [0, 0, 1]], [[1, v], [0, 1]]
    c, s = math.cos(th), math.sin(th)
    return [[c, rho * s, rho * (1 - c)], [-s / rho, c, s], [0, 0, 1]], [[1, 2.0], [0, 1]]


cell = [('Q', 0.2), ('D', 1.5), ('B', 0), ('D', 1.5), ('Q', -0.2), ('D', 1.5), ('B', 0), ('D', 1.5)]
ring = 8 * cell
Mx, My = [[float(i == j) for j in range(3)] for i in range(3)], [[1.0, 0.0], [0.0, 1.0]]
for e in ring:
    ex, ey = elem(*e)
    Mx, My = mul(ex, Mx), mul(ey, My)


def periodic(m):
    c = (m[0][0] + m[1][1]) / 2
    s = math.copysign(math.sqrt(1 - c * c), m[0][1])
    return m[0][1] / s, (m[0][0] - m[1][1]) / (2 * s), math.atan2(s, c) % (2 * math.pi)


bx, ax, _ = periodic(Mx)
by, ay, _ = periodic(My)
# Periodic dispersion: (1 - M) (D, D') = (m13, m23).
a, b, c, d = 1 - Mx[0][0], -Mx[0][1], -Mx[1][0], 1 - Mx[1][1]
det = a * d - b * c
D, Dp = (d * Mx[0][2] - b * Mx[1][2]) / det, (a * Mx[1][2] - c * Mx[0][2]) / det


def twiss_step(m, bet, alf):
    g = (1 + alf * alf) / bet
    return (m[0][0] ** 2 * bet - 2 * m[0][0] * m[0][1] * alf + m[0][1] ** 2 * g,
            -m[0][0] * m[1][0] * bet + (m[0][0] * m[1][1] + m[0][1] * m[1][0]) * alf - m[0][1] * m[1][1] * g)


mux = muy = 0.0
betxs, betys, disp, integral = [], [], [], 0.0
bet_x, alf_x, bet_y, alf_y = bx, ax, by, ay
for e in ring:
    ex, ey = elem(*e)
    if e[0] == 'B':
        integral += (D * rho * math.sin(th) + Dp * rho ** 2 * (1 - math.cos(th)) + rho * (2 - rho * math.sin(th))) / rho
    mux += math.atan2(ex[0][1], ex[0][0] * bet_x - ex[0][1] * alf_x)
    muy += math.atan2(ey[0][1], ey[0][0] * bet_y - ey[0][1] * alf_y)
    bet_x, alf_x = twiss_step(ex, bet_x, alf_x)
    bet_y, alf_y = twiss_step(ey, bet_y, alf_y)
    D, Dp = ex[0][0] * D + ex[0][1] * Dp + ex[0][2], ex[1][0] * D + ex[1][1] * Dp + ex[1][2]
    betxs.append(bet_x); betys.append(bet_y); disp.append(D)
C = 80.0
alfa = integral / C
qx, qy = mux / (2 * math.pi), muy / (2 * math.pi)
rms = math.sqrt(sum(v * v for v in disp) / len(disp))
vals = {'Qx': qx, 'Qy': qy, 'betax\\(max\\)': max(betxs), 'betay\\(max\\)': max(betys),
        'gamma\\(tr\\)': 1 / math.sqrt(alfa), 'Dx\\(max\\)': max(disp), 'Dx\\(r.m.s.\\)': rms}
print(' '.join('%s %.6f' % (k.replace('\\', ''), v) for k, v in vals.items()), 'alfa %.6E' % alfa)
case = 'cases/optics/twiss_ring_summary.in'
# The summary prints 6 decimals (alfa 6 digits, 0.237623E+00): half a unit.
for k, v in vals.items():
    pin(case, r'^!CHECK.*\b%s +=  +([-\d.]+)' % k, v, 5e-7)
pin(case, r'^!CHECK.*alfa += +(\S+E[-+]\d+)', alfa, 5e-7)
pin(case, r'Qx = ([\d.]+),', qx, 5e-7)
pin(case, r'Qy = ([\d.]+),', qy, 5e-7)
pin(case, r'alfa = ([\d.]+),', alfa, 5e-7)
pin(case, r'1/sqrt\(alfa\) = ([\d.]+),', 1 / math.sqrt(alfa), 5e-7)
pin(case, r'Dx max ([\d.]+),', max(disp), 5e-7)
pin(case, r'exits ([\d.]+),', rms, 5e-7)
pin(case, r'betax max ([\d.]+)\.', max(betxs), 5e-7)
done()

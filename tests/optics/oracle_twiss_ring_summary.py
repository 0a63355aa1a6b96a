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
from ringmat import dispersion, one_turn, periodic, thin_element, twiss_step

th = 2 * math.pi / 16
rho = 2 / th


def elem(kind, v):  # (3x3 x-matrix, 2x2 y-matrix)
    return thin_element(kind, v, th, 2.0)


cell = [('Q', 0.2), ('D', 1.5), ('B', 0), ('D', 1.5), ('Q', -0.2), ('D', 1.5), ('B', 0), ('D', 1.5)]
ring = 8 * cell
Mx, My = one_turn(ring, elem)
bx, ax, _ = periodic(Mx)
by, ay, _ = periodic(My)
D, Dp = dispersion(Mx)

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

#!/usr/bin/env python3
"""Oracle of the CELL summary of cases/fit/cell_ring_integrals.in: 12 cells
of thin K1L +0.3, 1 m, sector bend (2 m, pi/12, no edges), 1 m, thin
K1L -0.3, 1 m, bend, 1 m, as closed-form 3x3 (x, px, delta) and 2x2 (y)
matrices. Periodic beta, alfa and dispersion at the start from the
one-turn matrices; the phase summed element by element. The radiation
integrals per bend from its half-body terms, half the length at the
entry and half at the exit: I1 = Int D / rho, I2 = Int 1 / rho^2,
I3 = Int 1 / rho^3, I4 = Int D / rho^3, I5 = Int H / rho^3 with
H = gamma D^2 + 2 alfa D D' + beta D'^2."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
from ringmat import dispersion, one_turn, periodic, thin_element, twiss_step

th = math.pi / 12
rho = 2 / th


def elem(kind, v):  # (3x3 x-matrix, 2x2 y-matrix)
    return thin_element(kind, v, th, 2.0)


ring = 12 * [('Q', 0.3), ('D', 1), ('B', 0), ('D', 1), ('Q', -0.3), ('D', 1), ('B', 0), ('D', 1)]
Mx, My = one_turn(ring, elem)
bx, ax, _ = periodic(Mx)
by, ay, _ = periodic(My)
D, Dp = dispersion(Mx)
dx0 = D
bet, alf, mux = bx, ax, 0.0
I = [0.0] * 5


def body(bet, alf, D, Dp, w):
    H = (1 + alf * alf) / bet * D * D + 2 * alf * D * Dp + bet * Dp * Dp
    for n, v in enumerate((D / rho, 1 / rho ** 2, 1 / rho ** 3, D / rho ** 3, H / rho ** 3)):
        I[n] += v * w


for e in ring:
    ex, _ = elem(*e)
    if e[0] == 'B':
        body(bet, alf, D, Dp, 2.0 / 2)
    mux += math.atan2(ex[0][1], ex[0][0] * bet - ex[0][1] * alf)
    bet, alf = twiss_step(ex, bet, alf)
    D, Dp = ex[0][0] * D + ex[0][1] * Dp + ex[0][2], ex[1][0] * D + ex[1][1] * Dp + ex[1][2]
    if e[0] == 'B':
        body(bet, alf, D, Dp, 2.0 / 2)
vals = {'BETX': bx, 'ALFX': ax, 'MUX': mux / (2 * math.pi), 'BETY': by, 'DX': dx0, 'CIRC': 96.0,
        'I1': I[0], 'I2': I[1], 'I3': I[2], 'I4': I[3], 'I5': I[4], 'I5I2': I[4] / I[1], 'I5I1': I[4] / I[0]}
print(' '.join('%s %.6E' % kv for kv in vals.items()))
case = 'cases/fit/cell_ring_integrals.in'
# 7 digits, d.ddddddE+ee: half a unit of the seventh.
for k, v in vals.items():
    pin(case, r'^!CHECK(?:-NEXT)?: +%s +(\S+)$' % k, v, 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) - 6))
done()

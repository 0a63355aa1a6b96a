#!/usr/bin/env python3
# Oracle of cases/fit/correct_symmetric_disp.in: the periodic dispersion of
# the FODO cell made by a symmetric half cell (thin QF/2, drift, sector
# bend, drift, thin QD/2) and its mirror image, by 3x3 matrices of
# (x, x', delta), at the centre of QD, per PT (divided by beta).
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
def mul(a, b): return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
def drift(l): return [[1, l, 0], [0, 1, 0], [0, 0, 1]]
def quad(k): return [[1, 0, 0], [-k, 1, 0], [0, 0, 1]]
def sbend(l, a):
    h, c, s = a / l, math.cos(a), math.sin(a)
    return [[c, s / h, (1 - c) / h], [-h * s, c, s], [0, 0, 1]]
k = 0.7071067811865476
half = [quad(k), drift(0.4), sbend(0.2, 0.02), drift(0.4), quad(-k)]
m = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
for e in half + half[::-1]:
    m = mul(e, m)
a, b, c, d, e, f = m[0][0], m[0][1], m[1][0], m[1][1], m[0][2], m[1][2]
det = (1 - a) * (1 - d) - b * c
v = [((1 - d) * e + b * f) / det, (c * e + (1 - a) * f) / det, 1]
for el in half:
    v = [sum(el[i][j] * v[j] for j in range(3)) for i in range(3)]
mp, energy = 0.938271998, 10.0
beta = math.sqrt(1 - (mp / energy) ** 2)
dx = v[0] / beta
print('DX at HM per PT', '%.6E' % dx)
pin('cases/fit/correct_symmetric_disp.in', r'"HM" +([-\d.E+]+) ', dx, 5e-8)
done()

#!/usr/bin/env python3
# Oracle of cases/fit/correct_nkick.in: three thin 90-degree FODO cells
# (Q = 3/4), a kicker behind each QF, a monitor behind each QD and an error
# kick of 1e-4 half a metre behind the second QF. Design optics by 2x2
# matrices, orbit readings and the response from the closed-form orbit
# formula, then the best single corrector by least squares.
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
s2 = math.sqrt(2.0)
cell = [('Q', s2, 0), ('HK', 0, 0), ('D', 0, 1), ('Q', -s2, 0), ('HM', 0, 0), ('D', 0, 1)]
elems = cell + [('Q', s2, 0), ('HK', 0, 0), ('D', 0, 0.5), ('HE', 0, 0), ('D', 0, 0.5),
                ('Q', -s2, 0), ('HM', 0, 0), ('D', 0, 1)] + cell
def mat(e):
    if e[0] == 'Q': return [[1, 0], [-e[1], 1]]
    if e[0] == 'D': return [[1, e[2]], [0, 1]]
    return [[1, 0], [0, 1]]
def mul(a, b): return [[sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2)] for i in range(2)]
R = [[1, 0], [0, 1]]
for e in elems: R = mul(mat(e), R)
c = (R[0][0] + R[1][1]) / 2; sn = math.copysign(math.sqrt(1 - c * c), R[0][1])
bet, alf, mu = R[0][1] / sn, (R[0][0] - R[1][1]) / (2 * sn), 0.0
halfq = math.atan2(sn, c) / 2
at = {'HK': [], 'HM': [], 'HE': []}
for e in elems:
    if e[0] in at: at[e[0]].append((bet, mu))
    M = mat(e)
    if M != [[1, 0], [0, 1]]:
        tb = M[0][0] * bet - alf * M[0][1]; ta = M[1][0] * bet - alf * M[1][1]
        alf = -(tb * ta + M[0][1] * M[1][1]) / bet; bet = (tb * tb + M[0][1] ** 2) / bet
        mu += math.atan2(M[0][1], tb)
def G(b1, p1, b2, p2):
    return 0.5 / math.sin(halfq) * math.sqrt(b1 * b2) * math.cos(abs(p1 - p2) - halfq)
cors, mons, (err,) = at['HK'], at['HM'], at['HE']
b = [G(bm, pm, *err) * 1e-4 for bm, pm in mons]
print('readings mm', ['%.6f' % (1000 * v) for v in b],
      'rms %.6f' % (1000 * math.sqrt(sum(v * v for v in b) / 3)))
best = None
for j, (bc, pc) in enumerate(cors):
    a = [G(bm, pm, bc, pc) for bm, pm in mons]
    x = sum(p * q for p, q in zip(a, b)) / sum(p * p for p in a)
    r = [q - x * p for p, q in zip(a, b)]
    print('corrector', j + 1, 'kick mrad %.6f' % (-1000 * x),
          'expected mm %.9f' % (1000 * math.sqrt(sum(v * v for v in r) / 3)))
    e = 1000 * math.sqrt(sum(v * v for v in r) / 3)
    if best is None or e < best[0]: best = (e, -1000 * x, bc, pc)
# The pinned figures carry 6 decimals (half a unit: 5e-7).
case = 'cases/fit/correct_nkick.in'
pin(case, r'orbit errors before correction: +([-\d.]+) mm', 1000 * math.sqrt(sum(v * v for v in b) / 3), 6e-7)
pin(case, r'error after MICADO: +([-\d.]+) mm', best[0], 6e-7)
pin(case, r'<x> = +([-\d.E+]+) mm', best[0], 6e-8)
pin(case, r'HK +2 +2\.000000 +([-\d.]+) ', best[1], 6e-7)
pin(case, r'HK +2 +2\.000000 +[-\d.]+ +[-\d.]+ +([-\d.]+) ', best[2], 6e-7)
pin(case, r'HK +2 +2\.000000 +(?:[-\d.]+ +){4}([-\d.]+) ', best[3] / (2 * math.pi), 6e-7)
done()

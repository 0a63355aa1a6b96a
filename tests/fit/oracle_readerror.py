#!/usr/bin/env python3
# Oracle of cases/fit/correct_readerror.in: the thin 90-degree FODO cell
# after CORRECT has set -1 mrad in the kicker behind QF. Closed orbit of the
# kicked cell by 2x2 matrices; dispersion as the periodic solution with the
# chromatic term of an exact drift, x += -L px / (beta0 (1 - px^2)^1.5),
# as its only source (thin lenses and kicks carry none).
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
s2 = math.sqrt(2)
beta0 = math.sqrt(1 - (0.938272088 / 10.0) ** 2)
th = -1e-3
seq = [('Q', s2), ('K', th), ('D', 1), ('Q', -s2), ('M', 0), ('D', 1)]
def mv(M, v): return [M[0][0] * v[0] + M[0][1] * v[1], M[1][0] * v[0] + M[1][1] * v[1]]
def periodic(step):
    c = step([0, 0]); e1 = step([1, 0]); e2 = step([0, 1])
    R = [[e1[0] - c[0], e2[0] - c[0]], [e1[1] - c[1], e2[1] - c[1]]]
    A = [[1 - R[0][0], -R[0][1]], [-R[1][0], 1 - R[1][1]]]
    det = A[0][0] * A[1][1] - A[0][1] * A[1][0]
    return [(A[1][1] * c[0] - A[0][1] * c[1]) / det, (-A[1][0] * c[0] + A[0][0] * c[1]) / det]
def orbit_walk(v, at=None):
    for kind, p in seq:
        if kind == 'Q': v = mv([[1, 0], [-p, 1]], v)
        elif kind == 'K': v = [v[0], v[1] + p]
        elif kind == 'D': v = mv([[1, p], [0, 1]], v)
        if at is not None: at.append((kind, v))
    return v
x0 = periodic(orbit_walk)
def disp_walk(v, at=None):
    o = x0[:]
    for kind, p in seq:
        if kind == 'Q':
            v = mv([[1, 0], [-p, 1]], v); o = mv([[1, 0], [-p, 1]], o)
        elif kind == 'K':
            o = [o[0], o[1] + p]
        elif kind == 'D':
            src = -p * o[1] / beta0 / (1 - o[1] ** 2) ** 1.5
            v = mv([[1, p], [0, 1]], v); v = [v[0] + src, v[1]]; o = mv([[1, p], [0, 1]], o)
        if at is not None: at.append((kind, v, o))
    return v
at = []
disp_walk(periodic(disp_walk), at)
for kind, d, o in at:
    if kind == 'M': print('monitor: orbit %.6f mm, Dx %.6f m' % (1000 * o[0], d[0]))
# The listing after the correction: the reading (orbit plus the 1 mm read
# error) and Dx, 6 decimals.
d, o = [(d, o) for kind, d, o in at if kind == 'M'][0]
case = 'cases/fit/correct_readerror.in'
pin(case, r'after correction\) for beam line CELL[^\n]*\n!CHECK: +5 +HM +1 +1\.000000 +([-\d.]+) ', 1000 * o[0] + 1.0, 6e-7)
pin(case, r'after correction\) for beam line CELL[^\n]*\n!CHECK: +5 +HM +1 +1\.000000 +[-\d.]+ +([-\d.]+) ', d[0], 6e-7)
pin(case, r'drifts, (-[\d.]+) m at the monitor', d[0], 6e-7)
done()

#!/usr/bin/env python3
"""Oracle of the summary of cases/lie/static_detail.in: three thin FODO
cells (K1L 0.25 and -0.2, drifts of 4 m; the sextupole moves nothing
without an orbit or dispersion). Per plane of the 2x2 one-turn matrix:
cos mu = half the trace, sin mu with the sign of M12, beta = M12 / sin mu,
alpha = (M11 - M22) / (2 sin mu), gamma = -M21 / sin mu, tune mu / 2 pi;
extents and divergences sqrt(E beta), sqrt(E gamma) with E = 1e-6."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2)] for i in range(2)]


def plane(sign):
    m = [[1, 0], [0, 1]]
    for _ in range(3):
        for e in ([[1, 0], [-sign * 0.25, 1]], [[1, 4], [0, 1]], [[1, 0], [sign * 0.2, 1]], [[1, 4], [0, 1]]):
            m = mul(e, m)
    c = (m[0][0] + m[1][1]) / 2
    s = math.copysign(math.sqrt(1 - c * c), m[0][1])
    return (math.atan2(s, c) % (2 * math.pi)) / (2 * math.pi), m[0][1] / s, (m[0][0] - m[1][1]) / (2 * s), -m[1][0] / s


(q1, b1, a1, g1), (q2, b2, a2, g2) = plane(1), plane(-1)
print('Q %.8f %.8f beta %.8f %.8f alpha %.8f %.8f gamma %.8f %.8f' % (q1, q2, b1, b2, a1, a2, g1, g2))
case = 'cases/lie/static_detail.in'


# The summary prints 8 decimals (tunes) or 8 digits, 0.dddddddd (the rest):
# half a unit of the last.
def half8(v): return 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - 8)


pin(case, r'Q1 += +(\S+)', q1, 5e-9)
pin(case, r'Q2 += +(\S+)', q2, 5e-9)
for name, v1, v2 in (('Beta', b1, b2), ('Alpha', a1, a2), ('Gamma', g1, g2)):
    pin(case, r'%s_1 += +(\S+)' % name, v1, half8(v1))
    pin(case, r'%s_2 += +(\S+)' % name, v2, half8(v2))
e = 1e-6
for name, v, col in (('Horizontal extent', math.sqrt(e * b1), 1), ('Horizontal divergence', math.sqrt(e * g1), 1),
                     ('Vertical extent', math.sqrt(e * b2), 2), ('Vertical divergence', math.sqrt(e * g2), 2)):
    pin(case, r'%s: +(?:\S+ +\w+ +){%d}(\S+)' % (name, col - 1), v, half8(v))
# The head comment's figures, to their last digit.
for txt, v, tol in (('12.2202019', b1, 5e-8), ('-1.52752523', a1, 5e-9), ('0.272772363', g1, 5e-10),
                    ('3.49574053e-3', math.sqrt(e * b1), 5e-12), ('5.22276137e-4', math.sqrt(e * g1), 5e-13)):
    pin(case, r'[ (:=]+(%s)\b' % txt.replace('.', r'\.'), v, tol)
done()

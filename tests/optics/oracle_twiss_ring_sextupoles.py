#!/usr/bin/env python3
"""Oracle of the chromaticity shift of cases/optics/twiss_ring_sextupoles.in:
thin sextupoles (K2L 0.1) right behind the focusing lenses of the ring of
tests/optics/oracle_twiss_ring_summary.py shift Qx' by +(1/4 pi) Sum
betax K2L Dx and Qy' by -(1/4 pi) Sum betay K2L Dx over the 8 of them,
with the periodic beta and dispersion there from the one-turn 3x3 and 2x2
matrices; the pinned chromaticities of the second TWISS are the first
one's plus these shifts."""
import math
import os
import re
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
from ringmat import dispersion, one_turn, periodic, thin_element

th = 2 * math.pi / 16


def elem(kind, v):  # (3x3 x-matrix, 2x2 y-matrix)
    return thin_element(kind, v, th, 2.0)


# The one-turn matrices from behind QF, where the sextupole sits.
cell = [('D', 1.5), ('B', 0), ('D', 1.5), ('Q', -0.2), ('D', 1.5), ('B', 0), ('D', 1.5), ('Q', 0.2)]
Mx, My = one_turn(8 * cell, elem)
betx, bety, D = periodic(Mx)[0], periodic(My)[0], dispersion(Mx)[0]
dqx = 8 * betx * 0.1 * D / (4 * math.pi)
dqy = -8 * bety * 0.1 * D / (4 * math.pi)
print('betx %.6f bety %.6f D %.6f  shifts %.6f %.6f' % (betx, bety, D, dqx, dqy))
case = 'cases/optics/twiss_ring_sextupoles.in'
# The comment's shifts carry 6 decimals (half a unit); the printed
# chromaticities too, so their difference is within a unit.
pin(case, r'matrices: \+([\d.]+) and', dqx, 5e-7)
pin(case, r'matrices: \+[\d.]+ and (-[\d.]+)', dqy, 5e-7)
text = open(os.path.join(os.path.dirname(__file__), '..', '..', case)).read()
first = re.search(r"^!CHECK:  delta.*Qx' += +(\S+) +Qy' += +(\S+)", text, re.M)
for n, (v, q) in enumerate(((dqx, 'Qx'), (dqy, 'Qy'))):
    rx = r"%s' += +%s[^\n]*\n!CHECK:  delta[^\n]*%s' += +(\S+)" % (q, re.escape(first.group(n + 1)), q)
    pin(case, rx, float(first.group(n + 1)) + v, 1e-6)
done()

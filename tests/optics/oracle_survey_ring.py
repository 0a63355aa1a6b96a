#!/usr/bin/env python3
"""Oracle of the survey rows of cases/optics/survey_ring.in: eight sector
bends (2 m, angle pi/4, radius rho = L / angle) each followed by 1 m of
drift, from X = 10, Y = 1, Z = 5. A bend moves the point by
(rho (cos a - 1), rho sin a) in its entrance frame and turns theta by -a;
a drift by L (sin theta, cos theta) in (X, Z)."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

a = math.pi / 4
rho = 2 / a
x, z, th, s = 10.0, 5.0, 0.0, 0.0
rows = []
for n in range(8):
    dx, dz = rho * (math.cos(a) - 1), rho * math.sin(a)
    x, z = x + dx * math.cos(th) + dz * math.sin(th), z - dx * math.sin(th) + dz * math.cos(th)
    th -= a
    s += 2
    rows.append(('B', n + 1, s, x, z, th))
    x, z, s = x + math.sin(th), z + math.cos(th), s + 1
    rows.append(('D', n + 1, s, x, z, th))
case = 'cases/optics/survey_ring.in'
num = r'(-?\d+\.\d+)'
# The listing prints 6 decimals: half a unit, 5e-7.
for i, (name, occ, s, x, z, th) in enumerate(rows, 1):
    head = r'^!CHECK-NEXT: +%d %s +%d +' % (i, name, occ)
    for col, v in ((0, s), (1, s), (2, x), (3, 1.0), (4, z), (5, th)):
        pin(case, head + (r'\S+ +' * col) + num, v, 5e-7)
end = r'^!CHECK-NEXT:  end   RING +1 +'
for col, v in ((0, s), (2, x), (4, z), (5, th)):
    pin(case, end + (r'\S+ +' * col) + num, v, 5e-7)
print('end X %.6f Z %.6f theta %.6f' % (x, z, th))
done()

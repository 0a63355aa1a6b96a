#!/usr/bin/env python3
"""Oracle of the survey rows of cases/optics/survey_tilt.in and
survey_yrot.in in closed form. Tilt: 1 m, then a bend of angle 0.5 and
2 m turned by pi/2 (rho = 4: y += rho (cos a - 1), z += rho sin a,
phi = -a), then 3 m along (0, -sin a, cos a). YROT: 1 m, theta = -0.3,
then 1 m of cavity and 3 m along (-sin 0.3, 0, cos 0.3). The errors are
the end point less the start."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


# 6 decimals in the rows (half a unit, 5e-7); 6 digits, 0.ddddddE+ee, in
# the errors (half a unit of the sixth).
def half6(v): return 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - 6) if v else 5e-7


num = r'(-?\d+\.\d+)'


def rows(case, line, pts):  # pts: (name, s, x, y, z, theta, phi)
    for i, (name, s, x, y, z, th, ph) in enumerate(pts, 1):
        head = r'^!CHECK-NEXT: +%d %s +1 +' % (i, name)
        for col, v in enumerate((s, s, x, y, z, th, ph)):
            pin(case, head + (r'\S+ +' * col) + num, v, 5e-7)
    name, s, x, y, z, th, ph = pts[-1]
    for col, v in enumerate((s, s, x, y, z, th, ph)):
        pin(case, r'^!CHECK-NEXT:  end   %s +1 +' % line + (r'\S+ +' * col) + num, v, 5e-7)


a = 0.5
y1, z1 = 2 + 4 * (math.cos(a) - 1), 6 + 4 * math.sin(a)
y2, z2 = y1 - 3 * math.sin(a), z1 + 3 * math.cos(a)
case = 'cases/optics/survey_tilt.in'
rows(case, 'VERT', [('D1', 1, 10, 2, 6, 0, 0), ('BV', 3, 10, y1, z1, 0, -a), ('D2', 6, 10, y2, z2, 0, -a)])
pin(case, r'error\(y\) += +(\S+)', y2 - 2, half6(y2 - 2))
pin(case, r'error\(z\) += +(\S+)', z2 - 5, half6(z2 - 5))
print('tilt y %.6f z %.6f' % (y2, z2))

t = 0.3
x1, z1 = 10 - math.sin(t), 6 + math.cos(t)
x2, z2 = x1 - 3 * math.sin(t), z1 + 3 * math.cos(t)
case = 'cases/optics/survey_yrot.in'
rows(case, 'TURN', [('D1', 1, 10, 2, 6, 0, 0), ('R', 1, 10, 2, 6, -t, 0), ('C', 2, x1, 2, z1, -t, 0),
                    ('D2', 5, x2, 2, z2, -t, 0)])
pin(case, r'error\(x\) += +(\S+)', x2 - 10, half6(x2 - 10))
pin(case, r'error\(z\) += +(\S+)', z2 - 5, half6(z2 - 5))
pin(case, r'error\(theta\) += +(\S+)', -t, half6(t))
print('yrot x %.6f z %.6f' % (x2, z2))
done()

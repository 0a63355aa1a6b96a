#!/usr/bin/env python3
# Oracle of the 12-digit path lengths t in cases/track/ring_linear.in,
# noise_observe.in, rays_closed_form.in and lcavity_drift.in: the same
# element formulas (exact drift, thick quadrupole with its first-order
# chromatic terms, thin kickers) evaluated in 40-digit decimal arithmetic,
# so that the cancellation in 1/beta - (1/beta + pt)/pz costs nothing.
# Only the quadrupole's cos/sin/cosh/sinh come from double precision; they
# move t by about 1e-16 relative.
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
from decimal import Decimal as D, getcontext
getcontext().prec = 40
MP = D('0.938271998')
def beam(e):
    g = D(e) / MP
    b = (1 - 1 / (g * g)).sqrt()
    return b, 1 / ((b * g) ** 2)
def drift(z, l, b):
    x, px, y, py, t, pt = z
    pz = (1 + 2 * pt / b + pt * pt - px * px - py * py).sqrt()
    return [x + l * px / pz, px, y + l * py / pz, py, t + l * (1 / b - (1 / b + pt) / pz), pt]
def quad(z, l, k1, b, bgi2):
    q = math.sqrt(abs(k1)) * l
    r = math.sqrt(abs(k1))
    c, s, ch, sh = (D(math.cos(q)), D(math.sin(q) / r), D(math.cosh(q)), D(math.sinh(q) / r))
    cx, sx, cy, sy = (c, s, ch, sh) if k1 > 0 else (ch, sh, c, s)
    k1, l = D(k1), D(l)
    x0, px0, y0, py0, t0, pt0 = z
    x1 = cx * x0 + sx * px0; px1 = cx * px0 - k1 * sx * x0
    y1 = cy * y0 + sy * py0; py1 = cy * py0 + k1 * sy * y0
    t1 = t0 + pt0 * l * bgi2 * (1 - D('1.5') * pt0 / b)
    return [x1 - (l * px1 + sx * px0) * pt0 / (2 * b), px1 + k1 * (l * x1 - sx * x0) * pt0 / (2 * b),
            y1 - (l * py1 + sy * py0) * pt0 / (2 * b), py1 - k1 * (l * y1 - sy * y0) * pt0 / (2 * b),
            t1 + ((x0 * px0 - x1 * px1 + y0 * py0 - y1 * py1)
                  - (k1 * (x0 * x0 - y0 * y0) + px0 * px0 + py0 * py0) * l) / (4 * b), pt0]
b, bgi2 = beam('1.5')
z0 = lambda **c: [D(c.get(k, '0')) for k in ('x', 'px', 'y', 'py', 't', 'pt')]
# rays_closed_form: one 2 m drift.
t_drift = drift(z0(px='2e-3', pt='5e-4'), 2, b)[4]
print('drift  t =', '%.11E' % t_drift)
# noise_observe: kicks of 1e-3 and -2e-3 per turn, then 1 m.
z = z0()
t_noise = []
for turn in (1, 2):
    z[1] += D('1e-3'); z[3] -= D('2e-3'); z = drift(z, 1, b)
    print('noise  turn', turn, 't =', '%.11E' % z[4])
    t_noise.append(float(z[4]))
# ring_linear: ten turns of four (QF, 1 m, QD, 1 m); ray 1 from the
# normalised start of FX = 1, PHIX = 0.1 (periodic betx, alfx of the ring).
bx, ax = 6.973618017784853, -1.383735437434639
qn, pn = math.cos(0.2 * math.pi), -math.sin(0.2 * math.pi)
rays = [[D(math.sqrt(1e-6 * bx) * qn), D(math.sqrt(1e-6 / bx) * (pn - ax * qn)), D(0), D(0), D(0), D(0)],
        z0(x='1e-3', py='-2e-4')]
for turn in range(10):
    for n, z in enumerate(rays):
        for c in range(4):
            z = quad(z, 0.5, 0.8, b, bgi2); z = drift(z, 1, b)
            z = quad(z, 0.5, -0.8, b, bgi2); z = drift(z, 1, b)
        rays[n] = z
for n, z in enumerate(rays):
    print('ring   ray', n + 1, ' '.join('%.11E' % v for v in z[:5]))
# lcavity_drift: 1 m at 2.5 GeV from the ray that LC leaves.
b25, _ = beam('2.5')
z = drift(z0(px='0.760000060801E-03', pt='-0.914620379433E-11'), 1, b25)
t_lcav = D('-0.417524448971E-06') + z[4]
print('lcav   t =', '%.11E' % t_lcav)

# The track tables print 12 significant digits: half a unit of the last
# one, and 1e-15 relative for the double-precision quadrupole terms.
def tol(v): return abs(float(v)) * 6e-12
def tcol(turn, ray):
    n = r'-?\d?\.\d+(?:E[-+]\d+)?'
    return r'^!CHECK-NEXT: +%d +%d' % (turn, ray) + 4 * (r' +' + n) + r' +(' + n + ')'
pin('cases/track/rays_closed_form.in', tcol(1, 1) + r' +0\.50+E-03', float(t_drift), tol(t_drift))
pin('cases/track/noise_observe.in', tcol(1, 1), t_noise[0], tol(t_noise[0]), after='!CHECK-IN: tn', before='!CHECK-IN: obs')
pin('cases/track/noise_observe.in', tcol(2, 1), t_noise[1], tol(t_noise[1]), after='!CHECK-IN: tn', before='!CHECK-IN: obs')
for n, z in enumerate(rays):
    pin('cases/track/ring_linear.in', tcol(10, n + 1), float(z[4]), tol(z[4]))
# lcavity_drift pins t to ten digits, cut: the program's value lies within
# one unit of the tenth digit of the pinned mantissa.
cut = tcol(1, 1).replace(r' +(' + r'-?\d?\.\d+(?:E[-+]\d+)?' + ')', r' +(-?\d?\.\d+)\{\{\*\}\}E-06')
pin('cases/track/lcavity_drift.in', cut, float(t_lcav) * 1e6, 1e-10)
done()

#!/usr/bin/env python3
"""Oracle of the thin beam-beam kicks of cases/track/beambeam_kicks.in.
fk = 2 r_p N q / gamma for protons of 7 GeV, N = 1e11, r_p = r_e m_e / m_p
(the program's 1998 constants). Round beam: dpx = fk x / r^2 (1 - exp(-r^2
/ 2 sigma^2)). Elliptic beam: the Gaussian field integral by Simpson's rule
after q = 1/u - 2 sx^2 (for x; likewise for y), which leaves a smooth
integrand on a finite interval; the same field in closed form from
w(z) = exp(-z^2) erfc(-iz), w by the Taylor series of erf, checks the
integral and, with the four real parts of the two arguments of w rounded
to single precision as the program takes them, gives the pinned digits."""
import cmath
import math
import os
import struct
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

re_, me, mp = 2.817940285e-15, 0.000510998902, 0.938271998
fk = 2 * (re_ * me / mp) * 1e11 / (7 / mp)


def round_kick(x, s):
    return fk / x * (1 - math.exp(-x * x / (2 * s * s)))


def simpson(f, a, b, n=20000):
    h = (b - a) / n
    return h / 3 * (f(a) + f(b) + sum((4 if i % 2 else 2) * f(a + i * h) for i in range(1, n)))


def integral(x, y, sx, sy):
    a, b = 2 * sx * sx, 2 * sy * sy
    kx = simpson(lambda u: math.exp(-x * x * u - y * y * u / (1 + (b - a) * u)) / math.sqrt(1 + (b - a) * u), 0, 1 / a)
    ky = simpson(lambda v: math.exp(-x * x * v / (1 + (a - b) * v) - y * y * v) / math.sqrt(1 + (a - b) * v), 0, 1 / b)
    return fk * x * kx, fk * y * ky


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def w(z):
    iz, s, n = 1j * z, 0, 0
    t = iz
    while True:
        d = t / (2 * n + 1)
        s += d
        if abs(d) < 1e-18 * abs(s):
            return cmath.exp(-z * z) * (1 + 2 / math.sqrt(math.pi) * s)
        n += 1
        t = -t * iz * iz / n


def closed(x, y, sx, sy, r=lambda v: v):
    S = math.sqrt(2 * (sx * sx - sy * sy))
    ax, ay = abs(x), abs(y)
    f = w(complex(r(ax / S), r(ay / S))) - math.exp(-ax * ax / (2 * sx * sx) - ay * ay / (2 * sy * sy)) \
        * w(complex(r(ax * sy / sx / S), r(ay * sx / sy / S)))
    c = fk * math.sqrt(math.pi) / S
    return math.copysign(c * f.imag, x), math.copysign(c * f.real, y)


# The tables print 12 significant digits, 0.dddE+ee: half a unit of the
# twelfth.
def half12(v): return 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - 12)


num = r'-?\d?\.\d+(?:E[-+]\d+)?'
def col(ray, c): return r'^!CHECK-NEXT: +1 +%d' % ray + c * (r' +' + num) + r' +(' + num + ')'


case = 'cases/track/beambeam_kicks.in'
k = round_kick(2e-3, 2e-3)
print('fk %.12e  round %.12e' % (fk, k))
pin(case, col(1, 1), k, half12(k), after='!CHECK-IN: t1', before='!CHECK-IN: t2')
for ray, (x, y) in enumerate(((2e-3, -1e-3), (-4e-3, 5e-4)), 1):
    ex, s32 = integral(x, y, 3e-3, 1e-3), closed(x, y, 3e-3, 1e-3, f32)
    # Simpson's rule and the closed form part at 1e-15 relative.
    assert all(abs(p - q) < 1e-13 * abs(p) for p, q in zip(ex, closed(x, y, 3e-3, 1e-3))), ex
    print('ray', ray, 'field %.12e %.12e' % ex, ' single-precision w arguments %.12e %.12e' % s32)
    for c, e, v in ((1, ex[0], s32[0]), (3, ex[1], s32[1])):
        pin(case, col(ray, c), v, half12(v), after='!CHECK-IN: t2', before='!CHECK-IN: -')
        # Single-precision arguments (relative 6e-8 each) move the kicks
        # from the exact field by up to 7.1e-9 relative here.
        pin(case, col(ray, c), e, 8e-9, rel=True, after='!CHECK-IN: t2', before='!CHECK-IN: -')
done()

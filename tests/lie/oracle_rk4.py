#!/usr/bin/env python3
"""Thick sextupoles and quadrupoles by a fine integration of their
Hamiltonian, the reference of tests/lie/test_lmelem.cpp, test_lmtrak.cpp
and cases/lie/lie_rays.in:

  H = -sqrt((1/b + pt)^2 - px^2 - py^2 - 1/(b g)^2) + pt/b
      + k1 (x^2 - y^2)/2 + k2 (x^3 - 3 x y^2)/6

with s the independent variable, classical RK4 over 20000 steps (the step
error, of order h^4, is far below the 13 digits compared). A tilted element
is the element in the turned frame x' = c x + s y, y' = -s x + c y
(momenta alike)."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


def integrate(z, length, k1, k2, b, g, steps=20000):
    x, px, y, py, pt = z
    e2 = 1 / (b * g) ** 2

    def f(x, px, y, py):
        pz = math.sqrt((1 / b + pt) ** 2 - px * px - py * py - e2)
        return (px / pz, -(k1 * x + k2 * (x * x - y * y) / 2),
                py / pz, k1 * y + k2 * x * y)
    h = length / steps
    for _ in range(steps):
        a = f(x, px, y, py)
        c = f(x + h / 2 * a[0], px + h / 2 * a[1], y + h / 2 * a[2], py + h / 2 * a[3])
        d = f(x + h / 2 * c[0], px + h / 2 * c[1], y + h / 2 * c[2], py + h / 2 * c[3])
        e = f(x + h * d[0], px + h * d[1], y + h * d[2], py + h * d[3])
        x += h / 6 * (a[0] + 2 * c[0] + 2 * d[0] + e[0])
        px += h / 6 * (a[1] + 2 * c[1] + 2 * d[1] + e[1])
        y += h / 6 * (a[2] + 2 * c[2] + 2 * d[2] + e[2])
        py += h / 6 * (a[3] + 2 * c[3] + 2 * d[3] + e[3])
    return [x, px, y, py]


def tilted(z, th, *args):
    c, s = math.cos(th), math.sin(th)
    x, px, y, py, pt = z
    u = integrate([c * x + s * y, c * px + s * py, -s * x + c * y, -s * px + c * py, pt], *args)
    return [c * u[0] - s * u[2], c * u[1] - s * u[3], s * u[0] + c * u[2], s * u[1] + c * u[3]]


def beam(mass, energy):
    g = energy / mass
    return math.sqrt(1 - 1 / (g * g)), g


# 13 significant digits in the tests and 12 in the case: half a unit of
# the last one.
def tol(v, digits):
    return 0.51 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - digits)


if __name__ == '__main__':
    # The unit tests: an ultra-relativistic beam (b = 1, g = 1e30) through the
    # sextupole, 3 GeV electrons (mass 0.51099895 MeV) through the quadrupole.
    sext = integrate([1.5e-3, -1e-4, 8e-4, 6e-5, 0.0], 0.3, 0.0, 8.0, 1.0, 1e30)
    quad = integrate([8e-4, -1e-4, 6e-4, 2e-4, -2e-3], 0.8, -0.9, 0.0,
                     *beam(0.51099895e-3, 3.0))
    # The case: protons at 1e7 GeV and electrons at 3 GeV as the program
    # knows them (0.938271998 and 0.000510998902 GeV).
    zc = [3e-5, -2e-6, 1.6e-5, 1.2e-6, 0.0]
    case_s = integrate(zc, 0.3, 0.0, 8.0, *beam(0.938271998, 1e7))
    case_t = tilted(zc, 0.3, 0.3, 0.0, 8.0, *beam(0.938271998, 1e7))
    case_q = integrate([1.6e-5, -2e-6, 1.2e-5, 4e-6, -4e-5], 0.8, -0.9, 0.0,
                       *beam(0.000510998902, 3.0))
    for name, v in (('sextupole', sext), ('quadrupole', quad), ('case S4', case_s),
                    ('case ST', case_t), ('case Q4', case_q)):
        print('%-11s' % name, ' '.join('%.12e' % c for c in v))


    num = r'(-?\d\.\d+e[-+]\d+)'
    for t in ('tests/lie/test_lmelem.cpp', 'tests/lie/test_lmtrak.cpp'):
        for first, want in (('1.469', sext), ('9.540', quad)):
            head = r'want\[4\] = \{(?=' + first.replace('.', r'\.') + ')'
            for k in range(4):
                pin(t, head + k * r'\s*-?\d\.\d+e[-+]\d+,' + r'\s*' + num, want[k], tol(want[k], 13))
    c = 'cases/lie/lie_rays.in'
    for table, want in (('S4', case_s), ('ST', case_t), ('Q4', case_q)):
        row = r'^!CHECK: +1' + r'(?: +-?0\.\d+E[-+]\d+){%d} +(-?0\.\d+E[-+]\d+)'
        for k in range(4):
            pin(c, row % k, want[k], tol(want[k], 12), after='"%s ' % table, before='Listing of table')
    done()

#!/usr/bin/env python3
# Oracle of cases/optics/twiss_edge_deltap.in: tunes of FODO rings with
# bends off momentum from an exact hard-edge model of our own.
#
# Horizontal plane: the magnet is a region of uniform field between two
# straight boundaries (the sector faces turned by E1, E2); the particle of
# momentum 1 + delta moves on straight lines outside and on a circle of
# radius (1 + delta)/h inside, and its coordinates are taken on the sector
# faces (x outward, x' = dx/dz). Vertical plane: free motion in the field,
# and at each boundary the hard-edge kick -y tan(a)/R, a the angle between
# the path and the boundary normal where it crosses. Quadrupoles are linear
# with K = k1/(1 + delta), drifts straight lines. The one-turn Jacobian
# about the closed orbit comes from central differences (Richardson), the
# chromaticity from Richardson on delta = +-1e-4, +-2e-4.
#
# The pinned tunes are rounded to the six decimals the listing prints; the
# chromaticity must agree within 2e-5 (the oracle's own error is about
# 1e-6, the listing's rounding 5e-7).
import math
import os
import sys


def drift(z, L, d):
    x, xp, y, yp = z
    return [x + L * xp, xp, y + L * yp, yp]


def quad(z, L, k1, d):
    K = k1 / (1 + d)

    def plane(K, u, up):
        w = math.sqrt(abs(K))
        if K > 0:
            c, s = math.cos(w * L), math.sin(w * L)
            return c * u + s / w * up, -w * s * u + c * up
        c, s = math.cosh(w * L), math.sinh(w * L)
        return c * u + s / w * up, w * s * u + c * up

    x, xp = plane(K, z[0], z[1])
    y, yp = plane(-K, z[2], z[3])
    return [x, xp, y, yp]


def bend(z, L, ang, e1, e2, d):
    h = ang / L
    rho = 1 / h
    R = (1 + d) * rho
    kp = 1 / R
    x, xp, y, yp = z
    th = math.atan(xp)
    dv = (math.sin(th), math.cos(th))
    # Entrance boundary through the origin, normal n1 (into the field).
    n1 = (-math.sin(e1), math.cos(e1))
    t = -(x * n1[0]) / (dv[0] * n1[0] + dv[1] * n1[1])
    P = (x + t * dv[0], t * dv[1])
    yb = y + yp * t * dv[1]
    dyl = yp * math.cos(th) - kp * math.tan(e1 + th) * yb  # dy/dl in the field
    C = (P[0] - R * math.cos(th), P[1] + R * math.sin(th))
    phi0 = -th
    T = h * L
    P2 = (-rho + rho * math.cos(T), rho * math.sin(T))
    d2 = (-math.sin(T), math.cos(T))
    n2 = (math.cos(T), math.sin(T))
    u2 = (math.cos(e2) * n2[0] - math.sin(e2) * d2[0],
          math.cos(e2) * n2[1] - math.sin(e2) * d2[1])
    m2 = (-u2[1], u2[0])
    if m2[0] * d2[0] + m2[1] * d2[1] < 0:
        m2 = (-m2[0], -m2[1])

    def f(p):
        return ((C[0] + R * math.cos(p) - P2[0]) * m2[0] +
                (C[1] + R * math.sin(p) - P2[1]) * m2[1])

    p = phi0 + T
    for _ in range(60):
        step = f(p) / (-R * math.sin(p) * m2[0] + R * math.cos(p) * m2[1])
        p -= step
        if abs(step) < 1e-17:
            break
    Q = (C[0] + R * math.cos(p), C[1] + R * math.sin(p))
    yq = yb + dyl * R * (p - phi0)
    dq = (-math.sin(p), math.cos(p))
    thl = math.atan2(dq[0] * n2[0] + dq[1] * n2[1], dq[0] * d2[0] + dq[1] * d2[1])
    dyl -= kp * math.tan(e2 - thl) * yq
    along = dq[0] * d2[0] + dq[1] * d2[1]
    s = -((Q[0] - P2[0]) * d2[0] + (Q[1] - P2[1]) * d2[1]) / along
    F = (Q[0] + s * dq[0], Q[1] + s * dq[1])
    ypo = dyl / math.cos(thl)
    return [(F[0] - P2[0]) * n2[0] + (F[1] - P2[1]) * n2[1], math.tan(thl),
            yq + ypo * s * along, ypo]


def track(cell, z, d):
    for el in cell:
        z = el(z, d)
    return z


def jacobian(cell, z0, d, eps=2e-5):
    def central(e):
        J = [[0.0] * 4 for _ in range(4)]
        for j in range(4):
            zp, zm = list(z0), list(z0)
            zp[j] += e
            zm[j] -= e
            a, b = track(cell, zp, d), track(cell, zm, d)
            for i in range(4):
                J[i][j] = (a[i] - b[i]) / (2 * e)
        return J
    A, B = central(eps), central(2 * eps)
    return [[(4 * A[i][j] - B[i][j]) / 3 for j in range(4)] for i in range(4)]


def orbit(cell, d):
    z = [0.0] * 4
    for _ in range(30):
        f = [a - b for a, b in zip(track(cell, z, d), z)]
        J = jacobian(cell, z, d)
        a, b, c, e = J[0][0] - 1, J[0][1], J[1][0], J[1][1] - 1
        det = a * e - b * c
        dx, dxp = (e * f[0] - b * f[1]) / det, (-c * f[0] + a * f[1]) / det
        z = [z[0] - dx, z[1] - dxp, 0.0, 0.0]
        if abs(dx) + abs(dxp) < 1e-16:
            break
    return z


def tunes(cell, ncell, d):
    J = jacobian(cell, orbit(cell, d), d)
    return tuple(ncell * math.acos((J[i][i] + J[i + 1][i + 1]) / 2) / (2 * math.pi)
                 for i in (0, 2))


def chromaticity(cell, ncell):
    h = 1e-4
    s = []
    for k in (1, 2):
        p, m = tunes(cell, ncell, k * h), tunes(cell, ncell, -k * h)
        s.append([(a - b) / (2 * k * h) for a, b in zip(p, m)])
    return [(4 * a - b) / 3 for a, b in zip(s[0], s[1])]


def fodo(bend_map):
    return [lambda z, d: quad(z, 0.5, 0.6, d), lambda z, d: drift(z, 0.5, d), bend_map,
            lambda z, d: drift(z, 0.5, d), lambda z, d: quad(z, 0.5, -0.6, d),
            lambda z, d: drift(z, 0.5, d), bend_map, lambda z, d: drift(z, 0.5, d)]


# The rectangular bend: a sector of the arc length with edges of half the angle.
ar = 0.3
arc = (ar / 2) / math.sin(ar / 2)
rings = [
    (fodo(lambda z, d: bend(z, 1.0, 0.07853981633974483, 0.1, 0.1, d)), True,
     [(-1e-4, 4.069843, 5.221668), (1e-4, 4.069037, 5.220767), (0.0, 4.069440, 5.221218)],
     -4.031564),
    (fodo(lambda z, d: bend(z, arc, ar, ar / 2, ar / 2, d)), False,
     [(-1e-4, 4.516827, None), (1e-4, 4.517476, None), (0.0, 4.517152, None)], 3.242980),
]

case = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cases", "optics",
                    "twiss_edge_deltap.in")
text = open(case).read() if os.path.exists(case) else None
bad = 0
for cell, vertical, pins, xi_pin in rings:
    for d, qx, qy in pins:
        gx, gy = tunes(cell, 40, d)
        ok = round(gx, 6) == qx and (qy is None or round(gy, 6) == qy)
        print("delta %8.1e  Qx %.7f  Qy %.7f  pinned %s %s %s" %
              (d, gx, gy, qx, qy, "ok" if ok else "DIFFERS"))
        bad += not ok
        want = "Qx           =          %.6f          Qy" % qx
        if text is not None and want not in text:
            print("case does not pin", want)
            bad += 1
    xi = chromaticity(cell, 40)
    ok = abs(xi[0] - xi_pin) < 2e-5
    print("chromaticity x %.6f  pinned %.6f %s" % (xi[0], xi_pin, "ok" if ok else "DIFFERS"))
    bad += not ok
sys.exit(1 if bad else 0)

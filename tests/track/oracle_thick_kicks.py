#!/usr/bin/env python3
# Oracle of the rows pinned in cases/track/thick_kicks.in: one ray (x 2e-3,
# px -3e-4, y 1e-3, py 2e-4, t 1e-3, pt 1e-3) through a thick sextupole
# with tilt (rotated into the magnet, the kick expanded in the length,
# rotated back), a thick octupole with tilt (half kick with the strengths
# times cos 4 psi and sin 4 psi, exact drift, half kick) and an
# electrostatic separator (its first- and second-order map, the second
# order applied as the full double sum; tilted, as the map between the
# rotation into its frame and back). 1.5 GeV protons, no momentum
# deviation of the beam, so the path-length factor is 0. Then a strong
# sextupole and octupole for 1 GeV electrons with radiation and DAMP: a
# half-kick at each end of each, rfac = gamma^3 r L kappa^2 / 3 with
# kappa = K2 (x^2 + y^2)/2 and K3 (x^2 + y^2)^(3/2)/6 at the ray. Decimal
# arithmetic; only cos, sin, cosh and sinh come from double precision.
import math
import os
import re
import sys
from decimal import Decimal as D, getcontext
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import table12
getcontext().prec = 40

def beam(mass, e):
    global MASS, E, PC, B, G, BI, BG2, CRAD
    MASS, E = D(mass), D(e)
    PC = (E * E - MASS * MASS).sqrt()
    B, G = PC / E, E / MASS
    BI, BG2 = 1 / B, 1 / (PC / MASS) ** 2
    CRAD = G ** 3 * (D('1.4399643915365671e-18') / MASS) / 3

beam('0.938271998', '1.5')
RADIATE = False
Z0 = [D('2e-3'), D('-3e-4'), D('1e-3'), D('2e-4'), D('1e-3'), D('1e-3')]

def tilt(z, a):
    co, si = D(math.cos(a)), D(math.sin(a))
    x, px, y, py, t, pt = z
    return [co * x + si * y, co * px + si * py, co * y - si * x, co * py - si * px, t, pt]

def radiate(z, el, kappa):
    # Half-kick of one ray (DAMP on, QUANTUM off); nothing without radiation.
    if not RADIATE:
        return z
    x, px, y, py, t, pt = z
    rfac = CRAD * el * kappa(x, y) ** 2
    return [x, px - px * (1 + pt) * rfac, y, py - py * (1 + pt) * rfac, t, pt - rfac * (1 + pt) ** 2]

def sextupole(z, el, k2, psi):
    el, sk2 = D(el), D(k2)
    z = tilt(z, psi)
    z = radiate(z, el, lambda x, y: sk2 / 2 * (x * x + y * y))
    x, px, y, py, t, pt = z
    el1 = sk2 * el; el2 = el * el1 / 2; el3 = el * el2 / 3; el4 = el * el3 / 4
    d = el * (1 - pt / B)
    z = [x + d * px - el2 * (x * x - y * y) / 2 - el3 * (x * px - y * py) - el4 * (px * px - py * py),
         px - el1 * (x * x - y * y) / 2 - el2 * (x * px - y * py) - el3 * (px * px - py * py),
         y + d * py + el2 * x * y + el3 * (x * py + px * y) + 2 * el4 * px * py,
         py + el1 * x * y + el2 * (x * py + px * y) + 2 * el3 * px * py,
         t + BG2 * pt * d - (el / B) * (BG2 * pt * pt + px * px + py * py) / 2,
         pt]
    z = radiate(z, el, lambda x, y: sk2 / 2 * (x * x + y * y))
    return tilt(z, -psi)

def octupole(z, el, k3, psi):
    sk3l = D(el) * D(k3)
    octr, octi = sk3l * D(math.cos(4 * psi)), sk3l * D(math.sin(4 * psi))
    def kick(z):
        x, px, y, py, t, pt = z
        posr, posi = x * (x * x - 3 * y * y) / 6, y * (3 * x * x - y * y) / 6
        cr, ci = octr * posr - octi * posi, octr * posi + octi * posr
        return [x, px - cr / 2, y, py + ci / 2, t, pt]
    def drift(z, el):
        x, px, y, py, t, pt = z
        rpz = 1 / (1 + 2 * pt * BI + pt * pt - px * px - py * py).sqrt()
        return [x + el * px * rpz, px, y + el * py * rpz, py, t + el * (BI - (BI + pt) * rpz), pt]
    k = lambda x, y: D(k3) / 6 * (x * x + y * y) * (x * x + y * y).sqrt()
    z = radiate(z, D(el), k)
    z = kick(drift(kick(z), D(el)))
    return radiate(z, D(el), k)

def separator(z, el, efield):
    el = D(el)
    ek = D(efield) * D('0.001') / PC
    ekl = ek * el
    assert abs(ekl) > D('1e-4')
    ch, sh = D(math.cosh(float(ekl))), D(math.sinh(float(ekl)))
    sy = sh / ek
    dy = (ch - 1) / ek ** 2
    b, g = B, G
    ek6 = [D(0)] * 6
    r = [[D(int(i == j)) for j in range(6)] for i in range(6)]
    t = [[[D(0)] * 6 for _ in range(6)] for _ in range(6)]
    ek6[2] = dy * ek / b; ek6[3] = sy * ek / b
    r[0][1] = el
    r[2][2] = ch - sh * ekl / b ** 2; r[2][3] = sy; r[2][5] = ek * (dy - sy * el / b ** 2)
    r[3][2] = ek * (sh - ch * ekl / b ** 2); r[3][3] = ch; r[3][5] = sh - ch * ekl / b ** 2
    r[4][2] = -(sh - ch * ekl / b ** 2); r[4][3] = -dy * ek; r[4][5] = -(sy - ch * el / b ** 2)
    f1 = el / (2 * b)
    f2 = el * (ch * ekl + 3 * sh / g ** 2) / (2 * b ** 3)
    f3 = el * (sh * ekl + 3 * ch / g ** 2) / (2 * b ** 3)
    f4 = el * sh / (2 * b)
    f5 = el * ch / (2 * b)
    second = {(1, 2, 3): -f1 * ek, (1, 2, 6): -f1, (3, 3, 3): f2 * ek ** 2, (3, 3, 6): f2 * ek,
              (3, 6, 6): f2, (3, 2, 2): f4, (3, 4, 4): f4, (3, 3, 4): -f5 * ek, (3, 4, 6): -f5,
              (4, 3, 3): f3 * ek ** 3, (4, 3, 6): f3 * ek ** 2, (4, 6, 6): f3 * ek,
              (4, 3, 4): -f4 * ek ** 2, (4, 4, 6): -f4 * ek, (4, 2, 2): f5 * ek, (4, 4, 4): f5 * ek,
              (5, 3, 3): -f3 * ek ** 2, (5, 3, 6): -f3 * ek, (5, 6, 6): -f3, (5, 3, 4): f4 * ek,
              (5, 4, 6): f4, (5, 2, 2): -f5, (5, 4, 4): -f5}
    for (i, j, k), v in second.items():
        t[i - 1][j - 1][k - 1] = v
        t[i - 1][k - 1][j - 1] = v
    return [ek6[i] + sum((r[i][j] + sum(t[i][j][k] * z[k] for k in range(6))) * z[j] for j in range(6))
            for i in range(6)]

rows = {'t1': sextupole(list(Z0), 0.4, 6, 0.1), 't2': octupole(list(Z0), 0.3, 80, 0.05),
        't3': separator(list(Z0), 1.2, 3),
        't4': tilt(separator(tilt(list(Z0), 0.3), 1.2, 3), -0.3)}
beam('0.000510998902', '1')
RADIATE = True
rows['t5'] = octupole(sextupole(list(Z0), 0.4, 600, 0.1), 0.3, 5e5, 0.05)

fmt = table12

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'thick_kicks.in')
text = open(case).read()
bad = 0
for name, z in rows.items():
    m = re.search(r'^!CHECK-IN: %s\n!CHECK: !Segment +2 +2 +1\n!CHECK-NEXT: +1 +1 +(.*)$' % name, text, re.M)
    pin = m.group(1).split() if m else []
    got = [fmt(v) for v in z]
    ok = pin == got
    bad += not ok
    print(name, 'ok' if ok else 'DIFFERS', ' '.join(got))
    if not ok:
        print('   pinned', ' '.join(pin))
sys.exit(1 if bad else 0)

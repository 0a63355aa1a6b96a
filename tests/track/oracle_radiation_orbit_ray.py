#!/usr/bin/env python3
# Oracle of the two rows pinned in cases/track/radiation_orbit_ray.in.
# Every element is integrated by Runge-Kutta from the exact equations of
# motion (the sector bend in its curved frame), with the radiation
# half-kicks taken from the closed-orbit ray at each element end and given
# to every ray; the closed orbit is the 4-D fixed point of that turn
# (found by Newton), and the closed-orbit ray goes back to it after each
# turn. pt depends only on the losses and is checked to all 12 digits; x,
# px and t differ from the program's second-order maps at third order
# (about 1e-7 relative), so the case pins them to 5 or 6 digits and this
# script checks that its figure lies within one unit of the last pinned
# digit of the range the cut pin stands for.
import math
import os
import re
import sys

me = 0.000510998902
g = 1 / me
b = math.sqrt(1 - 1 / g ** 2)
crad = g ** 3 * (1.4399643915365671e-18 / me) / 3

def rhs(z, h, k):
    x, px, y, py, t, pt = z
    pz = math.sqrt(1 + 2 * pt / b + pt * pt - px * px - py * py)
    f = 1 + h * x
    return [f * px / pz, h * pz - h - h * h * x - k * x, f * py / pz, k * y,
            1 / b - f * (1 / b + pt) / pz, 0.0]

def rk4(z, l, h, k, n):
    d = l / n
    for _ in range(n):
        k1 = rhs(z, h, k)
        k2 = rhs([a + d / 2 * c for a, c in zip(z, k1)], h, k)
        k3 = rhs([a + d / 2 * c for a, c in zip(z, k2)], h, k)
        k4 = rhs([a + d * c for a, c in zip(z, k3)], h, k)
        z = [a + d / 6 * (p + 2 * q + 2 * r + s) for a, p, q, r, s in zip(z, k1, k2, k3, k4)]
    return z

def kick(rays, rfac):
    o = rays[0]
    rpx, rpy, rpt = o[1] * (1 + o[5]) * rfac, o[3] * (1 + o[5]) * rfac, rfac * (1 + o[5]) ** 2
    for z in rays:
        z[1] -= rpx; z[3] -= rpy; z[5] -= rpt

def one_turn(rays):
    for cell in range(4):
        for el in ('QF', 'D', 'B', 'D', 'QD', 'D', 'B', 'D'):
            if el == 'D':
                rays = [rk4(z, 0.5, 0, 0, 4) for z in rays]
            elif el == 'B':
                # kappa = h = 0.1, L_r = L (1 + h x) at the orbit ray
                kick(rays, crad * (1 + 0.1 * rays[0][0]) * 0.01)
                rays = [rk4(z, 1.0, 0.1, 0, 100) for z in rays]
                kick(rays, crad * (1 + 0.1 * rays[0][0]) * 0.01)
            else:
                k = 0.8 if el == 'QF' else -0.8
                kick(rays, crad * 0.5 * k * k * (rays[0][0] ** 2 + rays[0][2] ** 2))
                rays = [rk4(z, 0.5, 0, k, 100) for z in rays]
                kick(rays, crad * 0.5 * k * k * (rays[0][0] ** 2 + rays[0][2] ** 2))
    return rays

co = [0.0] * 6
for it in range(4):
    f0 = one_turn([list(co)])[0]
    j = []
    for c in range(2):
        e = list(co); e[c] += 1e-7
        fj = one_turn([e])[0]
        j.append([(fj[i] - f0[i]) / 1e-7 for i in range(2)])
    a = [[j[0][0] - 1, j[1][0]], [j[0][1], j[1][1] - 1]]
    r = [f0[0] - co[0], f0[1] - co[1]]
    det = a[0][0] * a[1][1] - a[0][1] * a[1][0]
    co[0] -= (r[0] * a[1][1] - a[0][1] * r[1]) / det
    co[1] -= (a[0][0] * r[1] - a[1][0] * r[0]) / det

rows = []
rays = [list(co), [co[0] + 1e-3] + co[1:]]
for turn in (1, 2):
    rays[0] = list(co)
    rays = one_turn(rays)
    rows.append([v - c for v, c in zip(rays[1], co)])

def check(pin, v):
    # pin: "0.694406{{*}}" or a full "0.112634161287E-05"-style number.
    if re.match(r'-?0\.0+$', pin):
        return v == 0
    m = re.match(r'(-?)0\.(\d+)(\{\{\*\}\}|E([+-]\d+))$', pin)
    sign, digits = -1 if m.group(1) else 1, m.group(2)
    if v == 0:
        return int(digits) == 0
    e = int(m.group(4)) if m.group(4) else math.floor(math.log10(abs(v))) + 1
    unit = 10.0 ** (e - len(digits))
    if m.group(3) != '{{*}}':
        return abs(sign * int(digits) * unit - v) <= 0.5001 * unit
    # A cut pin is the printed text up to its last digit: the program's
    # value lies in [pin, pin + unit); ours may be one unit further out.
    return abs(sign * (int(digits) + 0.5) * unit - v) <= 1.5 * unit

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'radiation_orbit_ray.in')
lines = open(case).read().splitlines()
pins = [l.split(':', 1)[1].split()[2:] for l in lines
        if l.startswith('!CHECK-NEXT:') and re.match(r'\s+[12]\s+1\s', l.split(':', 1)[1])]
bad = 0
for turn, (pin, row) in enumerate(zip(pins, rows), 1):
    for name, p, v in zip(('x', 'px', 'y', 'py', 't', 'pt'), pin, row):
        ok = check(p, v)
        bad += not ok
        print('turn %d %-2s %.11E pinned %s %s' % (turn, name, v, p, 'ok' if ok else 'DIFFERS'))
if len(pins) != 2:
    print('expected two pinned rows, found', len(pins)); bad += 1
sys.exit(1 if bad else 0)

#!/usr/bin/env python3
# Oracle of the rays after the six-dimensional beam-beam kick pinned in
# cases/track/beambeam_6d.in (tables t1, t2, t3). The kick is evaluated here
# from its formulas: plane set-up, equal-emittance split, one slice at the
# bunch centre, the Lorentz boost of the crossing angle, the field of one
# slice from w(z) = exp(-z^2) erfc(-iz). w comes from Gautschi's continued
# fraction rounded to single precision (direct field) or from the two-pole
# rational form evaluated in single-precision steps (table field, which the
# arguments near 10 put outside the grid of cubic cells).
import math
import os
import re
import struct
import sys

def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]

def cmul(a, b):
    return (f32(f32(a[0] * b[0]) - f32(a[1] * b[1])), f32(f32(a[0] * b[1]) + f32(a[1] * b[0])))

def cdiv(a, b):
    br, bi = b
    if abs(br) >= abs(bi):
        r = f32(bi / br); d = f32(br + f32(bi * r))
        return (f32(f32(a[0] + f32(a[1] * r)) / d), f32(f32(a[1] - f32(a[0] * r)) / d))
    r = f32(br / bi); d = f32(bi + f32(br * r))
    return (f32(f32(f32(a[0] * r) + a[1]) / d), f32(f32(f32(a[1] * r) - a[0]) / d))

def w_direct(x, y):
    if y < 4.29 and x < 5.33:
        s = (1 - y / 4.29) * math.sqrt(1 - x * x / 28.41)
        h, nc, nu = 1.6 * s, 6 + int(23 * s), 9 + int(21 * s)
        lam = (2 * h) ** nc
        lam0 = lam
    else:
        h, nc, nu, lam = 0.0, 0, 8, 0.0
        lam0 = 0.0
    inner = h > 0
    rr = ri = sr = si = 0.0
    for m in range(nu, -1, -1):
        t1 = y + h + (m + 1) * rr
        t2 = x - (m + 1) * ri
        d = 2 * (t1 * t1 + t2 * t2)
        rr, ri = t1 / d, t2 / d
        if h > 0 and m <= nc:
            ar = lam + sr
            sr, si = rr * ar - ri * si, rr * si + ri * ar
            lam /= 2 * h
    k = 1.12837916709551
    wr, wi = (k * sr, k * si) if inner and lam0 != 0 else (k * rr, k * ri)
    if y == 0:
        wr = math.exp(-x * x)
    return (f32(wr), f32(wi))

def w_table(x, y):
    # Only the outer forms: the case's arguments are far outside the grid.
    assert not (x < f32(3.8999) and y < f32(2.9999))
    z = (x, y)
    z2 = cmul(z, z)
    iz = (-y, x)
    if x >= 6 or y >= 6:
        p1 = cdiv((f32(0.5124242), 0.0), (f32(z2[0] - f32(0.2752551)), z2[1]))
        p2 = cdiv((f32(0.05176536), 0.0), (f32(z2[0] - f32(2.724745)), z2[1]))
        return cmul(iz, (f32(p1[0] + p2[0]), f32(p1[1] + p2[1])))
    raise AssertionError('three-pole form not needed here')

def field(d1, d2, a, b, w):
    rho = d1 * d1 / a + d2 * d2 / b
    dd = 2 * abs(a - b)
    d = math.sqrt(dd)
    c = 3.544907701811032 / d
    r = math.sqrt(a / b)
    a1, b1 = f32(abs(d1) / d), f32(abs(d2) / d)
    w1 = w(a1, b1)
    assert rho < 100
    e = math.exp(-rho / 2)
    w2 = w(f32(a1 / r), f32(b1 * r))
    f1 = c * (w1[1] - e * w2[1])
    f2 = c * (w1[0] - e * w2[0])
    if d1 < 0: f1 = -f1
    if d2 < 0: f2 = -f2
    k = d1 * f1 + d2 * f2
    return f1, f2, -(2 * (e / r - 1) + k) / dd, (2 * (e * r - 1) + k) / dd

def beamint(z, phi, form):
    mp = 0.938271998
    g = 7000 / mp
    arad = 1.4399643915365671e-18 / mp
    strength = 1 * 1 * 1e11
    sig, ex, ey = 1.6e-5, 5e-10, 5e-10
    betar = math.sqrt(1 - 1 / (g * g))
    enx = 4 * betar * g * ex
    xi = -arad * strength / (math.pi * enx)
    bx, by = sig * sig / ex, sig * sig / ey
    if abs(ex - ey) / (ex + ey) < 0.001:
        ey = f32(0.4995) * (ex + ey)
    c, s, tau = math.cos(phi), math.sin(phi), math.tan(phi)
    s11, s22 = ex * bx, ex / bx / (c * c)
    s33, s44 = ey * by, ey / by / (c * c)
    ts = xs = 0.0          # one slice: borders -8 and +8, centre 0
    f = 2 * math.pi * xi * math.sqrt(by * ey) * (math.sqrt(bx * ex) + math.sqrt(by * ey)) / by
    x, px, y, py, t, pt = z
    # boost
    a = (px * px + py * py) / (1 + pt) ** 2
    h = (1 + pt) * (1 - math.sqrt(1 - a))
    px = (px - h * tau) / c; py = py / c; pt = pt - s * px
    r = math.sqrt(1 - (px * px + py * py) / (1 + pt) ** 2)
    hx, hy, hz = px / (r * (1 + pt)), py / (r * (1 + pt)), 1 - 1 / r
    x, y, t = x * (1 + s * hx) + tau * t, y + s * hy * x, t / c - s * hz * x
    # slice kick
    S = (t - ts) / 2
    sx, sy = s11 + s22 * S * S, s33 + s44 * S * S
    if abs(sx - sy) / (sx + sy) < 0.001:
        u = sx + sy
        sx, sy = f32(0.5005) * u, f32(0.4995) * u
    dx, dy = x + S * px - xs, y + S * py
    assert sx > sy
    fx, fy, gx, gy = (v * f for v in field(dx, dy, sx, sy, w_table if form == 0 else w_direct))
    gg = S * (s22 * gx + s44 * gy)
    pt = pt - (fx / 2) * (px - fx / 2) - (fy / 2) * (py - fy / 2) - gg
    x += S * fx; px -= fx; y += S * fy; py -= fy
    # inverse boost
    r = math.sqrt(1 - (px * px + py * py) / (1 + pt) ** 2)
    h = (1 + pt) * (1 - r)
    hx, hy, hz = px / (r * (1 + pt)), py / (r * (1 + pt)), 1 - 1 / r
    det = 1 + s * (hx - s * hz)
    xn = (x - s * t) / det
    t = c * ((1 + s * hx) * t - s * hz * x) / det
    y = y - s * hy * xn; x = xn
    pt = pt + s * px; px = c * (px + s * h); py = c * py
    return [x, px, y, py, t, pt]

def fmt(v):
    # The table's 12-digit form: 0.dddddddddddE+ee, zero as 0.00000000000.
    if v == 0:
        return '0.00000000000'
    e = math.floor(math.log10(abs(v))) + 1
    m = v / 10 ** e
    if abs(round(m, 12)) >= 1:
        e += 1; m = v / 10 ** e
    return '%s0.%012dE%+03d' % ('-' if m < 0 else '', round(abs(m) * 1e12), e)

def pinned(path, table):
    lines = open(path).read().splitlines()
    for i, l in enumerate(lines):
        if l.strip() == '!CHECK-IN: ' + table:
            return lines[i + 2].split(':', 1)[1].split()[2:]
    raise SystemExit('no pin for ' + table)

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'beambeam_6d.in')
z0 = [1e-5, 0.0, 5e-6, 0.0, 0.0, 0.0]
bad = 0
for table, phi, form in (('t1', 0.0, 0), ('t2', 0.0, 1), ('t3', 1e-4, 0)):
    got = [fmt(v) for v in beamint(list(z0), phi, form)]
    want = pinned(case, table)
    ok = got == want
    bad += not ok
    print(table, 'ok' if ok else 'DIFFERS', ' '.join(got))
    if not ok:
        print('   pinned', ' '.join(want))
sys.exit(1 if bad else 0)

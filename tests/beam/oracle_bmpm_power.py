#!/usr/bin/env python3
# Oracle of the RF-power figures pinned in cases/beam/bmpm_power.in,
# bmpm_power_given.in and bmpm_powerfit.in (40-cell FODO ring, 3 GeV
# electrons, one cavity of 0.5 m at 20 MOhm/m, filling time 2 us).
# The normalised power with beam loading R(x1, x2), x1 = tau (1 + beta_c),
# x2 = tan(psi), is minimised here directly (golden sections on a scan),
# not by the Newton search of the program; the current from a given power
# and the energy from a given power are found by bisection; the coupling
# that balances the two tune shifts, and the one that gives DELQ, by
# bisection on the tune shifts themselves. Ring data: I2 = 80 (pi/40)^2;
# beta_x, beta_y and D_x at the cavity from the periodic cell matrices;
# E_x_0 = 0.1428635 um, sigma_E = 7.088563e-4 and J_x = 0.935596 at 3 GeV
# from the closed forms quoted in cases/beam/bmpm_fodo.in (scaled as E^2
# and E). Each pinned figure is checked to the digits it is printed with.
import math
import os
import re
import sys

C, EC = 299792458.0, 1.602176462e-19
ME = 0.510998902e6
R_E = 1.4399643915365671e-18 / 0.000510998902
I2 = 80 * (math.pi / 40) ** 2
E0_3, SE_3, JX, JY = 0.1428635e-6, 7.088563e-4, 0.935596, 1.0
CIRC, VC, Z, TFILL = 200.0, 2e6, 0.5 * 20 * 1e6, 2.0

def m3(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

def quad(l, k):
    r = math.sqrt(abs(k))
    if k > 0:
        return [[math.cos(r * l), math.sin(r * l) / r, 0], [-r * math.sin(r * l), math.cos(r * l), 0], [0, 0, 1]]
    return [[math.cosh(r * l), math.sinh(r * l) / r, 0], [r * math.sinh(r * l), math.cosh(r * l), 0], [0, 0, 1]]

def drift(l):
    return [[1, l, 0], [0, 1, 0], [0, 0, 1]]

def sbend(l, ang):
    h, c, s = ang / l, math.cos(ang), math.sin(ang)
    return [[c, s / h, (1 - c) / h], [-h * s, c, s], [0, 0, 1]]

def periodic(cell):
    # beta and dispersion at the end of the list, for the cell started there
    m = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    for e in cell:
        m = m3(e, m)
    cm = (m[0][0] + m[1][1]) / 2
    beta = m[0][1] / math.copysign(math.sqrt(1 - cm * cm), m[0][1])
    a11, a12, a21, a22 = 1 - m[0][0], -m[0][1], -m[1][0], 1 - m[1][1]
    return beta, (m[0][2] * a22 - a12 * m[1][2]) / (a11 * a22 - a12 * a21)

# The cavity sits after the second bend of the last cell (it replaces the
# last drift, so the optics are those of 40 equal cells).
a = math.pi / 40
BX, DX = periodic([drift(0.5), quad(0.5, 0.8), drift(0.5), sbend(1, a), drift(0.5), quad(0.5, -0.8),
                   drift(0.5), sbend(1, a)])
BY = periodic([drift(0.5), quad(0.5, -0.8), drift(0.5), drift(1), drift(0.5), quad(0.5, 0.8),
               drift(0.5), drift(1)])[0]

def machine(e):
    g = e / ME
    beta = math.sqrt(1 - 1 / g ** 2)
    t0 = CIRC / (C * beta)
    return dict(g=g, f0=1 / t0, vs=2 * R_E * e * g ** 3 * I2 / 3, tau=t0 * 1e6 / TFILL,
                e0=E0_3 * (e / 3e9) ** 2, se=SE_3 * e / 3e9)

def rnorm(x1, x2, c):
    ch, sh, cy, sy = math.cosh(x1), math.sinh(x1), math.cos(x2 * x1), math.sin(x2 * x1)
    f1, f2 = x1 * sh / (2 * (ch - cy)), x1 * sy / (2 * (ch - cy))
    g1, g2 = c[2] * f1 + c[0] * x1, c[2] * f2 + c[1] * x1
    return (x2 * x2 + 1) * c[3] * (g1 * g1 + g2 * g2) / (4 * (x1 - c[3]))

def golden(f, a, b):
    r = (math.sqrt(5) - 1) / 2
    c, d = b - r * (b - a), a + r * (b - a)
    fc, fd = f(c), f(d)
    while abs(b - a) > 1e-10 * (1 + abs(a)):
        if fc < fd:
            b, d, fd = d, c, fc
            c = b - r * (b - a); fc = f(c)
        else:
            a, c, fc = c, d, fd
            d = a + r * (b - a); fd = f(d)
    return (a + b) / 2

def argmin(f, lo, hi, n=40):
    xs = [lo + (hi - lo) * i / n for i in range(n + 1)]
    k = min(range(n + 1), key=lambda i: f(xs[i]))
    return golden(f, xs[max(k - 1, 0)], xs[min(k + 1, n)])

def power(m, cur, vc=VC, one_beam=False, betac=None, psi=None):
    """Smallest RF power (W) and its coupling factor and detuning (deg)."""
    a1, a2 = m['vs'] / vc, (cur if one_beam else 2 * cur) * Z / vc
    tau = m['tau']
    c = (a1 / tau, math.sqrt(abs(1 - a1 * a1)) / tau, a2, tau)
    best_x2 = lambda x1: argmin(lambda t: rnorm(x1, t, c), -10, 10)
    if betac is None:
        x1 = argmin(lambda x1: rnorm(x1, best_x2(x1), c), tau * 1.0001, tau * 30)
    else:
        x1 = tau * (1 + betac)
    x2 = math.tan(psi) if psi is not None else best_x2(x1)
    return vc * vc * rnorm(x1, x2, c) / Z, x1 / tau - 1, math.degrees(math.atan(x2))

def bisect(f, lo, hi):
    flo = f(lo)
    while hi - lo > 1e-11 * abs(hi):
        mid = (lo + hi) / 2
        if (f(mid) > 0) == (flo > 0):
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2

def beam(m, kappa, cur=None, delq=0.06):
    ex = m['e0'] / (1 + kappa ** 2)
    ey = kappa ** 2 * ex * JX * BY / JY
    sx, sy = math.sqrt((m['se'] * DX) ** 2 + ex * BX), math.sqrt(ey)
    if cur is None:     # the beam-beam limit: the smaller of the two currents
        k = delq * 2 * math.pi * (sx + sy) * m['g'] / R_E
        cur = min(sx * k / BX, sy * k / BY) * m['f0'] * EC
    n = cur / (m['f0'] * EC)
    dq = [n * R_E * b / (m['g'] * 2 * math.pi * s * (sx + sy)) for b, s in ((BX, sx), (BY, sy))]
    lum = m['f0'] * n * n / (4 * math.pi * sx * sy) * 1e-4
    return dict(cur=cur, n=n, dq=max(dq), dqx=dq[0], dqy=dq[1], lum=lum, exc=ex * 1e6,
                eyc=ey / BY * 1e6)

figures = {}
m3g = machine(3e9)
for run, kw in (('bmpm_power 1', {}), ('bmpm_power 2', dict(one_beam=True)),
                ('bmpm_power 3', dict(betac=2.0)),
                ('bmpm_power 4', dict(betac=2.0, psi=2 * math.pi * 0.05))):
    figures[run] = dict(zip(('power', 'beta_RF', 'psi'), power(m3g, 0.1, **kw)))
    figures[run]['power'] *= 1e-6
# Power given: the current at which the smallest power equals PG; the
# coupling first balances the tune shifts, and is lowered to give DELQ
# when the balanced tune shift stays below DELQ.
balance = bisect(lambda k: beam(m3g, k, 0.1)['dqx'] - beam(m3g, k, 0.1)['dqy'], 0.01, 10)
for run, pg in (('bmpm_power_given 1', 1e6), ('bmpm_power_given 2', 0.42e6)):
    cur = bisect(lambda i: power(m3g, i)[0] - pg, 0.001, 1.0)
    kappa = balance
    if beam(m3g, kappa, cur)['dq'] < 0.06:
        kappa = bisect(lambda k: beam(m3g, k, cur)['dqy'] - 0.06, 1e-3, balance)
    b = beam(m3g, kappa, cur)
    p = power(m3g, cur)
    figures[run] = dict(I_x=cur, coupling=kappa, delta_Q=b['dq'], n_x=b['n'], L_x=b['lum'],
                        E_x_c=b['exc'], E_y_c=b['eyc'], beta_RF=p[1], psi=p[2])
# POWERFIT: the energy where the beam-beam-limited beam needs 6.43 MW at
# 8 MV; there the current from the power is that beam's current.
efit = bisect(lambda e: power(machine(e), beam(machine(e), 0.1)['cur'], vc=8e6)[0] - 6.43e6, 3e9, 6e9)
mf = machine(efit)
cur = bisect(lambda i: power(mf, i, vc=8e6)[0] - 6.43e6, 0.001, 1.0)
b = beam(mf, 0.1, cur)
p = power(mf, cur, vc=8e6)
figures['bmpm_powerfit 1'] = dict(energy=efit * 1e-9, I_x=cur, n_x=b['n'], L_x=b['lum'],
                                  delta_Q=b['dq'], beta_RF=p[1], psi=p[2])

# Pinned figures: "label = number" in the report lines of the CHECK lines,
# one BMPM report after the other (a report starts with its energy line,
# or with its shunt impedance line when the energy is not pinned).
labels = {'(C)power': 'power', '(D)power': None, 'beta_RF': 'beta_RF', 'psi': 'psi',
          'I_x': 'I_x', 'coupling': 'coupling', 'delta_Q': 'delta_Q', 'n_x': 'n_x', 'L_x': 'L_x',
          'E_x_c': 'E_x_c', 'E_y_c': 'E_y_c', 'energy': 'energy'}

def close(text, v):
    mant = text.split('E')[0].lstrip('-').lstrip('0').replace('.', '').lstrip('0')
    x = float(text)
    if x == 0:
        return v == 0
    exp = math.floor(math.log10(abs(x)))
    unit = 10.0 ** (exp - len(mant) + 1)
    return abs(x - v) <= 0.5 * unit * 1.000001

bad = checked = 0
here = os.path.dirname(os.path.abspath(__file__))
for case in ('bmpm_power', 'bmpm_power_given', 'bmpm_powerfit'):
    run = 0
    for line in open(os.path.join(here, '..', '..', 'cases', 'beam', case + '.in')):
        if not line.startswith('!CHECK') or 'BMPM' in line:
            continue
        body = line.split(':', 1)[1]
        if ('power =' if case == 'bmpm_power' else 'energy =') in body:
            run += 1
        for lab, num in re.findall(r'(\(?[CD]?\)?[A-Za-z_]+)\s*=\s*(-?[0-9.]+(?:E[+-]\d+)?)', body):
            key = labels.get(lab.split(')')[-1]) if lab not in labels else labels[lab]
            if key is None or key not in figures.get('%s %d' % (case, run), {}):
                continue
            v = figures['%s %d' % (case, run)][key]
            ok = close(num, v)
            bad += not ok
            checked += 1
            print('%-18s %-9s %12.6g pinned %-10s %s' % ('%s %d' % (case, run), key, v, num,
                                                         'ok' if ok else 'DIFFERS'))
print(checked, 'figures checked')
sys.exit(1 if bad or checked < 20 else 0)

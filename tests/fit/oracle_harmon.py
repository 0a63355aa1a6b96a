#!/usr/bin/env python3
"""Independent thin-lens figures for the HARMON cases.

Cell: QF, SF, 1.5 m, dipole K0L 0.05, 1.5 m, QD, SD, 1.5 m, dipole, 1.5 m,
with thin quadrupoles K1L = +-0.5 and thin sextupoles. Periodic beta and
dispersion from the one-turn matrix, chromaticities from the thin-element
sums (1/4 pi) sum (k2l betx Dx - k1l betx), the sextupoles that zero them,
and the thin-sextupole "3000" coefficient at the start."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

def mat_drift(l):
    return [[1, l, 0], [0, 1, 0], [0, 0, 1]]

def mat_quad(k):  # thin lens x'' = -k x (k = K1L), with a dispersion row
    return [[1, 0, 0], [-k, 1, 0], [0, 0, 1]]

def mat_bend(a):  # thin dipole: kick a * delta
    return [[1, 0, 0], [0, 1, a], [0, 0, 1]]

def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

K1 = 0.5
def cell(plane):
    s = 1 if plane == 'x' else -1
    a = 0.05 if plane == 'x' else 0.0
    return [('QF', mat_quad(s * K1)), ('SF', None), ('D', mat_drift(1.5)),
            ('B', mat_bend(a)), ('D', mat_drift(1.5)), ('QD', mat_quad(-s * K1)),
            ('SD', None), ('D', mat_drift(1.5)), ('B', mat_bend(a)), ('D', mat_drift(1.5))]

def periodic(plane):
    m = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    for _, e in cell(plane):
        if e: m = mul(e, m)
    c = (m[0][0] + m[1][1]) / 2
    mu = math.acos(c)
    if m[0][1] < 0: mu = 2 * math.pi - mu
    beta = m[0][1] / math.sin(mu)
    alfa = (m[0][0] - m[1][1]) / (2 * math.sin(mu))
    # (M - I) d = -b for the dispersion
    a11, a12, a21, a22 = m[0][0] - 1, m[0][1], m[1][0], m[1][1] - 1
    b1, b2 = -m[0][2], -m[1][2]
    det = a11 * a22 - a12 * a21
    d = ((b1 * a22 - a12 * b2) / det, (a11 * b2 - a21 * b1) / det)
    return mu, beta, alfa, d

def at(plane, name):
    mu0, b, a, d = periodic(plane)
    g = (1 + a * a) / b
    x = [d[0], d[1], 1]
    mu = 0.0
    for n, e in cell(plane):
        if n == name:
            return b, x[0], mu
        if e:
            if e[0][1] != 0:  # drift: propagate beta
                l = e[0][1]
                mu += math.atan2(l, b - a * l)
            r11, r12, r21, r22 = e[0][0], e[0][1], e[1][0], e[1][1]
            b, a, g = (r11 * r11 * b - 2 * r11 * r12 * a + r12 * r12 * g,
                       -r11 * r21 * b + (r11 * r22 + r12 * r21) * a - r12 * r22 * g,
                       r21 * r21 * b - 2 * r21 * r22 * a + r22 * r22 * g)
            x = [sum(e[i][k] * x[k] for k in range(3)) for i in range(3)]

bxf, dxf, mxf = at('x', 'SF'); byf, _, _ = at('y', 'SF')
bxd, dxd, mxd = at('x', 'SD'); byd, _, _ = at('y', 'SD')
print('SF betx bety Dx %.6f %.6f %.6f' % (bxf, byf, dxf))
print('SD betx bety Dx %.6f %.6f %.6f' % (bxd, byd, dxd))
bqf = at('x', 'QF')[0]; bqd = at('x', 'QD')[0]
qx0 = (-K1 * bqf + K1 * bqd) / (4 * math.pi)
print('natural chromaticity %.6f' % qx0)
# xi_x = qx0 + (kf bxf dxf + kd bxd dxd)/4pi, xi_y = qx0 - (kf byf dxf + kd byd dxd)/4pi
a11, a12 = bxf * dxf / (4 * math.pi), bxd * dxd / (4 * math.pi)
a21, a22 = -byf * dxf / (4 * math.pi), -byd * dxd / (4 * math.pi)
det = a11 * a22 - a12 * a21
kf = (-qx0 * a22 + a12 * qx0) / det
kd = (a11 * -qx0 + a21 * qx0) / det
print('SF K2L %.6f  SD K2L %.6f' % (kf, kd))
mux = periodic('x')[0]
qx = mux / (2 * math.pi)
print('Qx %.6f' % qx)
muy = periodic('y')[0]
qy = muy / (2 * math.pi)
myf = at('y', 'SF')[2]; myd = at('y', 'SD')[2]
# Each thin sextupole adds p cos(theta - a) / (d sin a) times -1/2 to the
# coefficient at the start, with p, theta, a and d of the resonance.
res = {'3000': (lambda b, by: b ** 1.5, lambda mx, my: 3 * mx, 3 * math.pi * qx, 24),
       '2100': (lambda b, by: b ** 1.5, lambda mx, my: mx, math.pi * qx, 8),
       '1020': (lambda b, by: by * b ** 0.5, lambda mx, my: mx + 2 * my, math.pi * (qx + 2 * qy), 8),
       '1002': (lambda b, by: by * b ** 0.5, lambda mx, my: mx - 2 * my, math.pi * (qx - 2 * qy), 8),
       '1011': (lambda b, by: by * b ** 0.5, lambda mx, my: mx, math.pi * qx, 4)}
coef = {}
for name, (pw, th, a, d) in res.items():
    r = 0.0
    for k, b, by, mx, my in ((kf, bxf, byf, mxf, myf), (kd, bxd, byd, mxd, myd)):
        r += -0.5 * k * pw(b, by) * math.cos(th(mx, my) - a) / (d * math.sin(a))
    print('%s %.6E' % (name, r))
    coef[name] = r
# HCELL with SF alone: the residuals are linear in its strength, the least
# squares minimum of (xi_x, xi_y) is (xi0 (b - a))^2 / (a^2 + b^2).
a = bxf * dxf / (4 * math.pi); b = -byf * dxf / (4 * math.pi)
pmin = (qx0 * b - qx0 * a) ** 2 / (a * a + b * b)
kmin = -(a * qx0 + b * qx0) / (a * a + b * b)
print('SF alone: K2L %.6E  penalty %.6E' % (kmin, pmin))
# Double sum of the second tune derivative of the sextupole-free cell: the
# lens pair QF (beta bqf), QD (beta bqd), half a cell apart.
q = 2 * math.pi * qx
pf, pd = bqf * K1, -bqd * K1
d2 = pf * pd * (math.cos(2 * math.pi * qx - q) - math.cos(q))
print('double sum of d2Qx: %.6f' % (-d2 / (8 * math.pi * math.sin(q))))

# Pinned with 7 significant digits (E format) or 6 decimals.
def e7(v): return 6e-7 * abs(v)
dsum = -d2 / (8 * math.pi * math.sin(q))
t = 'tests/fit/test_harmon.cpp'
pin(t, r'EXPECT_NEAR\(v\[0\], (-?[\d.]+), 1e-6\)', qx0, 1e-6)
pin(t, r'EXPECT_NEAR\(t2x\[0\], (-?[\d.]+), 1e-6\)', -qx0, 1e-6)
pin(t, r'EXPECT_NEAR\(t3x\[0\], (-?[\d.]+), 1e-6\)', qx0, 1e-6)
pin(t, r'EXPECT_NEAR\(t2x\[1\], (-?[\d.]+), 1e-6\)', dsum, 1e-6)
pin(t, r'EXPECT_NEAR\(t2y\[1\], (-?[\d.]+), 1e-6\)', dsum, 1e-6)
for c in ('cases/fit/harmon_emittance.in', 'cases/fit/harmon_hfunct.in'):
    for k, name in enumerate(('3000', '2100', '1020', '1002', '1011')):
        pin(c, r'^!CHECK(?:-NEXT)?:  coefficients' + k * r' +\S+' + r' +(\S+)', coef[name], e7(coef[name]))
c = 'cases/fit/harmon_hcell.in'
pin(c, r'Last value of penalty function: +(\S+)', pmin, e7(pmin))
pin(c, r'^!CHECK:  Total penalty function: +(1\.6\S+)', pmin, e7(pmin))
pin(c, r'^!CHECK:  SF +K2L +(9\S+)', kmin, e7(kmin))
pin(c, r'minimum is K2L = ([\d.]+)', kmin, 6e-7)
for c in ('cases/fit/harmon_hcell.in', 'cases/fit/harmon_htune.in', 'cases/fit/harmon_hcell_overflow.in'):
    pin(c, r'^!CHECK(?:-NEXT)?:  SF +K2L +(1\.36\S+)', kf, e7(kf))
pin('cases/fit/harmon_htune.in', r'Chromaticity: Horizontal = +(-\S+),', qx0, 6e-7)
pin('cases/fit/harmon_htune.in', r'Chromaticity: Horizontal = +-\S+, +vertical = +(\S+)', qx0, 6e-7)
pin('cases/fit/harmon_table_written.in', r'^!CHECK: +(10\.58\S+)', bxf, 1e-10)
pin('cases/fit/harmon_table_written.in', r'^!CHECK: +10\.58\S+ +(\S+)', byf, 1e-10)
pin('cases/fit/harmon_table_written.in', r'^!CHECK: +10\.58\S+ +\S+ +(\S+)', dxf, 1e-9)
done()

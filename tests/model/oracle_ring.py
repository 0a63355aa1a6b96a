#!/usr/bin/env python3
"""Closed forms for the 40-cell FODO ring of the ring-quantity tests.

Cell: QF 0.5 m K1 0.8, drift 0.5, sector bend 1 m of 2 pi/80, drift 0.5,
QD 0.5 m K1 -0.8, drift 0.5, bend, drift 0.5 (5 m; 40 cells, C = 200 m);
3 GeV electrons; one cavity VOLT 2 MV, HARMON 334, LAG 0.5.

Thick 3x3 matrices (x, x', delta) give the periodic dispersion; the first
radiation integral I1 = sum over bends of h * integral of D ds is integrated
in closed form inside each bend. alfa = I1 / C, eta = alfa - 1/gamma^2,
QS = sqrt(|eta h V / (2 pi beta)|) with V = VOLT * 0.001 / PC,
f_rf = h beta c / C and off momentum h beta c / (C (1 + eta deltap)).
Bunch data: f = eta C / (2 pi QS); from Et: SIGT = sqrt(Et f),
SIGE = sqrt(Et / f); from SIGT: SIGE = SIGT / f; from SIGE: SIGT = f SIGE.
No numpy: plain lists. With the argument "exact" the bends use the
trigonometric form (I1 = 5.152285 either way to 7 digits).
"""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done

ME = 0.000510998902
E = 3.0
C_LIGHT = 299792458.0


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)]
            for i in range(3)]


def drift(l):
    return [[1, l, 0], [0, 1, 0], [0, 0, 1]]


def quad(l, k1):
    if k1 > 0:
        w = math.sqrt(k1)
        c, s = math.cos(w * l), math.sin(w * l) / w
        return [[c, s, 0], [-w * w * s, c, 0], [0, 0, 1]]
    w = math.sqrt(-k1)
    c, s = math.cosh(w * l), math.sinh(w * l) / w
    return [[c, s, 0], [w * w * s, c, 0], [0, 0, 1]]


def focus(l, kk):
    """c, s, d = integral of s, f = integral of d for x'' = -kk x. The
    program's element maps take the fourth-order series below |kk l^2| =
    0.01 (its float constant); the bends here (kk l^2 = 0.00617) do, which
    moves alfa by 1e-10 relative from the exact trigonometric form."""
    q = kk * l * l
    if abs(q) <= 0.009999999776482582:
        return (1 - q / 2 * (1 - q / 12), l * (1 - q / 6 * (1 - q / 20)),
                l * l / 2 * (1 - q / 12 * (1 - q / 30)),
                l ** 3 / 6 * (1 - q / 20 * (1 - q / 42)))
    w = math.sqrt(kk)
    c, s = math.cos(w * l), math.sin(w * l) / w
    return c, s, (1 - c) / kk, (l - s) / kk


EXACT = False


def sbend(l, h):
    if EXACT:
        c, s, d, f = math.cos(h * l), math.sin(h * l) / h, \
            (1 - math.cos(h * l)) / h ** 2, (l - math.sin(h * l) / h) / h ** 2
    else:
        c, s, d, f = focus(l, h * h)
    return [[c, s, h * d], [-h * h * s, c, h * s], [0, 0, 1]]


def bend_i1(l, h, d0, dp0):
    # D(s) = d0 c(s) + dp0 s(s) + h d(s); its integral over the bend is
    # d0 s(l) + dp0 d(l) + h f(l).
    if EXACT:
        s, d, f = math.sin(h * l) / h, (1 - math.cos(h * l)) / h ** 2, \
            (l - math.sin(h * l) / h) / h ** 2
    else:
        _, s, d, f = focus(l, h * h)
    return h * (d0 * s + dp0 * d + h * f)


EXACT = len(sys.argv) > 1 and sys.argv[1] == "exact"
h = 2 * math.pi / 80
cell = [("Q", 0.5, 0.8), ("D", 0.5), ("B", 1.0), ("D", 0.5),
        ("Q", 0.5, -0.8), ("D", 0.5), ("B", 1.0), ("D", 0.5)]


def elem(e):
    if e[0] == "Q":
        return quad(e[1], e[2])
    if e[0] == "D":
        return drift(e[1])
    return sbend(e[1], h)


m = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
for e in cell:
    m = mul(elem(e), m)
# (M - I) D = -M(.,3) in the 2x2 block
a11, a12, a21, a22 = m[0][0] - 1, m[0][1], m[1][0], m[1][1] - 1
b1, b2 = -m[0][2], -m[1][2]
det = a11 * a22 - a12 * a21
d = [(b1 * a22 - a12 * b2) / det, (a11 * b2 - a21 * b1) / det]

i1 = 0.0
v = [d[0], d[1], 1.0]
for e in cell:
    if e[0] == "B":
        i1 += bend_i1(e[1], h, v[0], v[1])
    mm = elem(e)
    v = [sum(mm[i][k] * v[k] for k in range(3)) for i in range(3)]
i1 *= 40
circ = 200.0
alfa = i1 / circ
gamma = E / ME
pc = math.sqrt(E * E - ME * ME)
beta = pc / E
eta = alfa - 1 / gamma ** 2
harm, volt = 334, 2.0
vv = volt * 0.001 / pc
slope = -1 * harm * vv * math.cos(2 * math.pi * 0.5)
qs = math.sqrt(abs(eta * slope / (2 * math.pi * beta)))
f0 = beta * C_LIGHT / (1e6 * circ)
dp = 0.001
print(f"I1       {i1:.10g}")
print(f"alfa     {alfa:.12e}")
print(f"eta      {eta:.12e}")
print(f"gammatr  {1 / math.sqrt(alfa):.10f}")
print(f"QS       {qs:.12e}")
print(f"f0 MHz   {f0:.12e}")
print(f"frf      {harm * f0:.12e}")
print(f"frf(dp)  {harm * beta * 299.792458 / (circ * (1 + eta * dp)):.12e}")
f = eta * circ / (2 * math.pi * qs)
et, sigt, sige = 1e-6, 0.005, 0.001
print(f"from Et=1e-6   SIGT {math.sqrt(et * f):.12e} SIGE {math.sqrt(et / f):.12e}")
print(f"from SIGT=5mm  SIGE {sigt / f:.12e} ET {sigt * sigt / f:.12e}")
print(f"from SIGE=1e-3 SIGT {f * sige:.12e} ET {f * sige * sige:.12e}")
print(f"T0 us    {1 / f0:.10f}")

if EXACT:
    sys.exit(0)
# The pinned figures: 13 significant digits in the unit test (the product
# of 320 matrices rounds at about 1e-13), 12 in the case's VALUE lines
# (12 decimals for the fixed ones), 6 in the listings.
frf0, frf1 = harm * f0, harm * beta * 299.792458 / (circ * (1 + eta * dp))
sigt_et, sige_et = math.sqrt(et * f), math.sqrt(et / f)
t = 'tests/model/test_line.cpp'
for name, v in (('alfa', alfa), ('eta', eta)):
    pin(t, r'const double alfa = [^;]*\b%s = ([-\d.e+]+)' % name if name == 'eta' else r'const double alfa = ([-\d.e+]+)', v, 1e-12, rel=True)
pin(t, r'kBaQs\], ([-\d.e+]+),', qs, 1e-12, rel=True)
pin(t, r'kBaFreq0\], ([-\d.e+]+),', f0, 1e-12, rel=True)
pin(t, r'kBfSigt\], (5\.2[-\d.e+]+),', sigt_et, 1e-12, rel=True)
pin(t, r'kBfSige\], (1\.9[-\d.e+]+),', sige_et, 1e-12, rel=True)
pin(t, r'EXPECT_NEAR\(frf, (5\.0065[-\d.e+]+),', frf0, 1e-12, rel=True)
pin(t, r'EXPECT_NEAR\(frf, (5\.0064[-\d.e+]+),', frf1, 1e-12, rel=True)
pin(t, r'"     alfa +([\d.E+-]+) ', alfa, 6e-8)
pin(t, r'gamma\(tr\) +([\d.]+)"', 1 / math.sqrt(alfa), 6e-7)
c = 'cases/model/enfix_ring.in'
def v12(v): return 6e-12 * abs(v)
pin(c, r'"QS" is: (0\.03\d+)', qs, 6e-13)  # 12 decimals
pin(c, r'"CAV\[FREQ\]" is: (5\.0065\S+)', frf0, v12(frf0))
pin(c, r'"CAV\[FREQ\]" is: (5\.0064\S+)', frf1, v12(frf1))
pin(c, r'"BEAM\[SIGT\]" is: (0\.52\S+)', sigt_et, v12(sigt_et))
pin(c, r'"BEAM\[SIGE\]" is: (0\.19\S+)', sige_et, v12(sige_et))
pin(c, r'"BEAM\[SIGE\]" is: (0\.18\S+)', sigt / f, v12(sigt / f))
pin(c, r'"BEAM\[ET\]" is: (0\.92\S+)', sigt * sigt / f, v12(sigt * sigt / f))
pin(c, r'"BEAM\[SIGT\]" is: (0\.027\S+)', f * sige, 6e-13)
pin(c, r'"BEAM\[ET\]" is: (0\.27\S+)', f * sige * sige, v12(f * sige * sige))
pin(c, r'alfa += +([\d.E+-]+) ', alfa, 6e-8)
pin(c, r'gamma\(tr\) += +([\d.]+) ', 1 / math.sqrt(alfa), 6e-7)
done()

#!/usr/bin/env python3
# Oracle of cases/fit/correct_dispersion.in: three thin FODO cells
# with bending kicks K0L at the lenses, a kicker behind each QF and a monitor
# behind each QD; no orbit errors. Design optics by 2x2 matrices, periodic
# dispersion by (I - R)^-1 col6, the response of the orbit-and-dispersion
# correction from the closed-form formulas, and a greedy least-squares
# choice of correctors.
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
s2 = math.sqrt(2.0)
m, E = 0.51099895e-3, 10.0
beta0 = math.sqrt(1 - (m / E) ** 2)
bends = [0.1, 0.05, 0.02]
w = 0.5
elems = []  # (kind, K0L, K1L, L)
for b in bends:
    elems += [('Q', b, s2, 0), ('HK', 0, 0, 0), ('D', 0, 0, 1), ('Q', b, -s2, 0), ('HM', 0, 0, 0), ('D', 0, 0, 1)]
def mat(e):
    k, k0, k1, L = e
    if k == 'Q': return [[1, 0, 0], [-k1, 1, k0 / beta0], [0, 0, 1]]
    if k == 'D': return [[1, L, 0], [0, 1, 0], [0, 0, 1]]
    return [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
def mul(a, b): return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
R = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
for e in elems: R = mul(mat(e), R)
c = (R[0][0] + R[1][1]) / 2; sn = math.copysign(math.sqrt(1 - c * c), R[0][1])
bet, alf = R[0][1] / sn, (R[0][0] - R[1][1]) / (2 * sn)
halfq = math.atan2(sn, c) / 2
# periodic dispersion: (I - R) d = col6
a11, a12, a21, a22 = 1 - R[0][0], -R[0][1], -R[1][0], 1 - R[1][1]
det = a11 * a22 - a12 * a21
D = [(a22 * R[0][2] - a12 * R[1][2]) / det, (-a21 * R[0][2] + a11 * R[1][2]) / det]
mu = 0.0
cors, mons, delm = [], [], []
for e in elems:
    if e[0] == 'HK': cors.append((bet, mu))
    if e[0] == 'HM': mons.append((bet, mu, D[0]))
    if e[0] == 'Q': delm.append((bet, mu, e[2]))
    M = mat(e)
    if M != [[1, 0, 0], [0, 1, 0], [0, 0, 1]]:
        tb = M[0][0] * bet - alf * M[0][1]; ta = M[1][0] * bet - alf * M[1][1]
        alf = -(tb * ta + M[0][1] * M[1][1]) / bet; bet = (tb * tb + M[0][1] ** 2) / bet
        mu += math.atan2(M[0][1], tb)
        D = [M[0][0] * D[0] + M[0][1] * D[1] + M[0][2], M[1][0] * D[0] + M[1][1] * D[1] + M[1][2]]
cq = 0.5 / math.sin(halfq)
def G(b1, p1, b2, p2): return cq * math.sqrt(b1 * b2) * math.cos(abs(p1 - p2) - halfq)
nm, nc = len(mons), len(cors)
A = [[0.0] * nc for _ in range(2 * nm)]
for j, (bc, pc) in enumerate(cors):
    for i, (bm, pm, _) in enumerate(mons):
        A[i][j] = G(bm, pm, bc, pc)
        s = sum(k * be * cq * math.cos(abs(pc - pe) - halfq) * cq * math.cos(abs(pe - pm) - halfq)
                for be, pe, k in delm)
        A[nm + i][j] = (s * math.sqrt(bc * bm) - A[i][j]) * w
b = [0.0] * nm + [w * d for _, _, d in mons]
def lsq(cols):
    # normal equations by Gauss-Jordan
    k = len(cols)
    N = [[sum(A[r][p] * A[r][q] for r in range(2 * nm)) for q in cols] + [sum(A[r][p] * b[r] for r in range(2 * nm))] for p in cols]
    for i in range(k):
        for r in range(k):
            if r != i:
                f = N[r][i] / N[i][i]; N[r] = [x - f * y for x, y in zip(N[r], N[i])]
    x = [N[i][k] / N[i][i] for i in range(k)]
    res = [b[r] - sum(x[t] * A[r][cols[t]] for t in range(k)) for r in range(2 * nm)]
    return x, res
chosen, tol = [], 1e-6
while len(chosen) < nc:
    best = min(((sum(v * v for v in lsq(chosen + [j])[1]), j) for j in range(nc) if j not in chosen))
    chosen.append(best[1]); x, res = lsq(chosen)
    if math.sqrt(sum(v * v for v in res) / (2 * nm)) <= tol: break
print('D at monitors', [d for _, _, d in mons])
drms = math.sqrt(sum(d * d for _, _, d in mons) / nm)
print('before drms %12.6f rrms %12.6f' % (drms, 0.0))
print('chosen', chosen, 'x', x)
print('after drms %.9f rrms %12.6f' % (math.sqrt(sum(v * v for v in res[nm:]) / nm) / w, 1000 * math.sqrt(sum(v * v for v in res[:nm]) / nm)))
kicks = [0.0] * nc
for t, j in enumerate(chosen): kicks[j] = -x[t]
print('kicks mrad', ['%14.6f' % (1000 * k) for k in kicks])
# orbit after correction: exact linear response (thin lenses)
orb = [sum(A[i][j] * kicks[j] for j in range(nc)) for i in range(nm)]
print('orbit mm', ['%14.6f' % (1000 * o) for o in orb], 'rms %e' % (1000 * math.sqrt(sum(o * o for o in orb) / nm)))
print('mons', [(round(bm, 6), round(pm / 2 / math.pi, 6)) for bm, pm, _ in mons])

# Pinned with 6 decimals.
c = 'cases/fit/correct_dispersion.in'
pin(c, r'R\.m\.s\. errors before MICADO: +(\S+) m', drms, 6e-7)
pin(c, r'Expected r\.m\.s\. errors after: +(\S+) m', math.sqrt(sum(v * v for v in res[nm:]) / nm) / w, 6e-7)
pin(c, r'Expected r\.m\.s\. errors after: +\S+ m +(\S+) mm', 1000 * math.sqrt(sum(v * v for v in res[:nm]) / nm), 6e-7)
orms = 1000 * math.sqrt(sum(o * o for o in orb) / nm)
pin(c, r'<x> = +(\S+) mm', orms, 6e-6 * orms)  # 6 significant digits
pin(c, r'response to the kicks found \(r\.m\.s\. (\S+) mm\)', orms, 6e-7)
for i, (_, _, d) in enumerate(mons):
    pin(c, r'^!CHECK: +%d +HM +%d +\S+ +\S+ +(\S+) ' % (6 * i + 5, i + 1), d, 6e-7)
for j in range(nc):
    pin(c, r'^!CHECK(?:-NEXT)?: +%d +HK +%d +\S+ +(\S+) ' % (6 * j + 2, j + 1), 1000 * kicks[j], 6e-7)
done()

#!/usr/bin/env python3
# Oracle of the htlsq cases in tests/fit/test_correct.cpp: a greedy
# corrector choice that at each step takes the column whose addition leaves
# the smallest least-squares residual (normal equations by Gauss-Jordan),
# stopping at the tolerance or the limit.
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done
A = [[1, 0.5, 0, 1e-5], [0, 1, 0, 0], [0, 0, 2, 0]]
b = [3, 1, 0.2]
m, n = 3, 4
def col(j): return [A[i][j] for i in range(m)]
def dot(u, v): return sum(p * q for p, q in zip(u, v))
def solve(M, y):
    k = len(y); M = [row[:] + [y[i]] for i, row in enumerate(M)]
    for c in range(k):
        p = max(range(c, k), key=lambda r: abs(M[r][c])); M[c], M[p] = M[p], M[c]
        for r in range(k):
            if r != c:
                f = M[r][c] / M[c][c]
                M[r] = [a - f * bb for a, bb in zip(M[r], M[c])]
    return [M[i][k] / M[i][i] for i in range(k)]
def fit(cols):
    N = [[dot(col(i), col(j)) for j in cols] for i in cols]
    x = solve(N, [dot(col(i), b) for i in cols])
    r = [b[i] - sum(x[t] * A[i][c] for t, c in enumerate(cols)) for i in range(m)]
    return x, r
def greedy(itmax, tol):
    chosen = []; x = []; r = b[:]
    thr = sum(dot(col(j), col(j)) for j in range(n)) * 9.99999993922529e-9 / n
    lim = min(itmax or n, n, m)
    while len(chosen) < lim:
        best = None
        for j in range(n):
            if j in chosen: continue
            # remaining norm of the column orthogonal to the chosen ones
            if chosen:
                xc, rc = [0], col(j)
                N = [[dot(col(p), col(q)) for q in chosen] for p in chosen]
                c = solve(N, [dot(col(p), col(j)) for p in chosen])
                rc = [col(j)[i] - sum(c[t] * A[i][p] for t, p in enumerate(chosen)) for i in range(m)]
            else:
                rc = col(j)
            if dot(rc, rc) <= thr: continue
            xx, rr = fit(chosen + [j])
            if best is None or dot(rr, rr) < best[0]: best = (dot(rr, rr), j, xx, rr)
        if best is None: break
        chosen.append(best[1]); x, r = best[2], best[3]
        if math.sqrt(dot(r, r) / m) <= tol: break
    full = [0.0] * n
    for t, c in enumerate(chosen): full[c] = x[t]
    return [c + 1 for c in chosen], full, r, math.sqrt(dot(r, r) / m)
for itmax, tol in [(0, 0.0), (1, 0.0), (0, 0.5)]:
    print(itmax, tol, greedy(itmax, tol))

# The table of tests/fit/test_correct.cpp: {name, tol, iter_in, iter_out, x, r}.
t = 'tests/fit/test_correct.cpp'
for name, itmax, tol in (('all', 0, 0.0), ('one', 1, 0.0), ('tolerance', 0, 0.5)):
    cols, x, r, _ = greedy(itmax, tol)
    row = r'\{"%s", \S+, \d+, ' % name
    pin(t, row + r'(\d+),', len(cols), 0)
    for k in range(4):
        pin(t, row + r'\d+, \{' + k * r'[^,}]+, ' + r'([^,}]+)', x[k], 1e-12)
    for k in range(3):
        pin(t, row + r'\d+, \{[^}]*\}, \{' + k * r'[^,}]+, ' + r'([^,}]+)', r[k], 1e-12)
done()

#!/usr/bin/env python3
"""Oracle of the hard-argument table of tests/platform/zmath_test.cpp: each
function evaluated at 400 significant digits in decimal arithmetic from the
exact value of its double argument, then rounded once to the nearest double
(float() of a decimal string rounds correctly, subnormals included). pi by
Machin's formula; sin and cos by their series after reduction by 2 pi (400
digits leave some 90 fraction digits even at 2^1024); atan by argument
halving and its series; exp, ln and sqrt of the decimal module. The table
claims the correctly rounded double: the comparison is exact."""
import os
import re
import sys
from decimal import Decimal as D, getcontext
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
import pinned
getcontext().prec = 400
EPS = D(10) ** -420


def atan_series(x):  # |x| small
    s, t, n, x2 = x, x, 1, x * x
    while True:
        t = -t * x2
        n += 2
        d = t / n
        if abs(d) < EPS * abs(x):
            return s
        s += d


def atan(x):
    k = 0
    while abs(x) > D('0.01'):  # atan x = 2 atan(x / (1 + sqrt(1 + x^2)))
        x = x / (1 + (1 + x * x).sqrt())
        k += 1
    return atan_series(x) * 2 ** k


PI = 16 * atan_series(D(1) / 5) - 4 * atan_series(D(1) / 239)


def sincos(x):
    r = x - 2 * PI * (x / (2 * PI)).to_integral_value()
    s, c, t, n = D(0), D(0), D(1), 0
    while True:  # t = r^n / n!
        if n % 4 == 0: c += t
        elif n % 4 == 1: s += t
        elif n % 4 == 2: c -= t
        else: s -= t
        n += 1
        t = t * r / n
        if n > 10 and abs(t) < EPS * EPS:
            return s, c


def atan2(y, x):
    if x > 0: return atan(y / x)
    if x < 0: return atan(y / x) + (PI if y >= 0 else -PI)
    return PI / 2 if y > 0 else -PI / 2


def asin(x): return atan2(x, (1 - x * x).sqrt())


def acos(x): return atan2((1 - x * x).sqrt(), x)


F = {
    'sin': lambda x, y: sincos(x)[0],
    'cos': lambda x, y: sincos(x)[1],
    'tan': lambda x, y: sincos(x)[0] / sincos(x)[1],
    'atan': lambda x, y: atan(x),
    'asin': lambda x, y: asin(x),
    'acos': lambda x, y: acos(x),
    'exp': lambda x, y: x.exp(),
    'sinh': lambda x, y: (x.exp() - (-x).exp()) / 2,
    'cosh': lambda x, y: (x.exp() + (-x).exp()) / 2,
    'log': lambda x, y: x.ln(),
    'log10': lambda x, y: x.ln() / D(10).ln(),
    'log1p': lambda x, y: (1 + x).ln(),
    'atan2': atan2,
    'pow': lambda x, y: (y * x.ln()).exp(),
    'hypot': lambda x, y: (x * x + y * y).sqrt(),
}

path = 'tests/platform/zmath_test.cpp'
text = open(os.path.join(pinned.ROOT, path), encoding='utf-8').read()
table = text[text.index('const Hard kHard[]'):]
table = table[:table.index('};')]
hexf = r'(-?0x[0-9a-f.]+p[-+]\d+|0\.0)'
rows = re.findall(r'\{"(\w+)", %s, %s, %s\}' % (hexf, hexf, hexf), table)
assert len(rows) == table.count('{"'), 'a row of the table does not parse'
for f, xs, ys, ws in rows:
    x, y, want = (float.fromhex(v) for v in (xs, ys, ws))
    got = float(F[f](D(x), D(y)))
    pinned._count += 1
    if got != want or (got == 0 and str(got) != str(want)):
        pinned._bad.append('%s: %s(%s, %s) pins %s, the oracle gives %s'
                           % (path, f, xs, ys, ws, got.hex()))
pinned.done()

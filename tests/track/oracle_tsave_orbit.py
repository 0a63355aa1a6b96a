#!/usr/bin/env python3
# Oracle of particle 2 in the TSAVE files pinned in cases/track/tsave_orbit.in
# (ts1 and ts2): START, FX=1, PHIX=0.2, FY=1 in a FODO ring of four cells
# with a thin kicker. The kicker moves the closed orbit, which TSAVE
# subtracts, but not the linear optics; with the eigenvectors normalised and
# phased (E11 = sqrt(beta), E12 = 0, E21 = -alpha/sqrt(beta),
# E22 = 1/sqrt(beta)) the ray is x = sqrt(ex betx) cos(2 pi phi),
# px = -sqrt(ex/betx) (alfx cos(2 pi phi) + sin(2 pi phi)), and y, py alike
# with phase 0. The periodic beta and alpha come from the one-turn 2x2
# matrices of the thick quadrupoles and drifts.
import math
import os
import re
import sys
from decimal import Decimal
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import table12
from ringmat import focus, mul, periodic

def turn(k):
    d = [[1.0, 1.0], [0.0, 1.0]]
    cell = mul(d, mul(focus(-k, 0.5), mul(d, focus(k, 0.5))))
    m = [[1.0, 0.0], [0.0, 1.0]]
    for _ in range(4):
        m = mul(cell, m)
    return m

def ray(eps, beta, alpha, phase):
    a, b = math.cos(6.283185307179586 * phase), -math.sin(6.283185307179586 * phase)
    return math.sqrt(eps * beta) * a, math.sqrt(eps) * (-alpha / math.sqrt(beta) * a + b / math.sqrt(beta))

bx, ax, _ = periodic(turn(0.8))
by, ay, _ = periodic(turn(-0.8))
want = ray(1e-6, bx, ax, 0.2) + ray(1e-6, by, ay, 0.0)

def fmt(v):
    return table12(Decimal(v))

case = os.path.join(os.path.dirname(__file__), '..', '..', 'cases', 'track', 'tsave_orbit.in')
text = open(case).read()
bad = 0
for f in ('ts1', 'ts2'):
    block = text.split('!CHECK-IN: ' + f + '\n')[1].split('! Particle number      2:')[1]
    pins = re.findall(r'(X|PX|Y|PY) += +(\S+),', block)[:4]
    for (name, pin), v in zip(pins, want):
        ok = pin == fmt(v)
        bad += not ok
        print('%s %-2s %s pinned %s %s' % (f, name, fmt(v), pin, 'ok' if ok else 'DIFFERS'))
sys.exit(1 if bad else 0)

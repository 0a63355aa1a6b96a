#!/usr/bin/env python3
"""Oracle of the derived BEAM quantities of cases/model/beam.in in closed
form: E^2 = pc^2 + m^2, gamma = E / m, beta = pc / E, EXN = 4 beta gamma
EX, the classical radius r_e m_e q^2 / m, with the 1998 constants
(r_e = 2.817940285e-15 m, electron 0.510998902e-3 GeV, proton
0.938271998 GeV)."""
import math
import os
import re
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import ROOT, pin, done

RE, ME, MP = 2.817940285e-15, 0.510998902e-3, 0.938271998
case = 'cases/model/beam.in'
text = open(os.path.join(ROOT, case)).read()


def check(section, name, v, end=None):
    """VALUE prints 12 decimals of its mantissa, trailing zeros dropped:
    half a unit of the twelfth, taken from the pinned text's exponent."""
    at = text.index(section)
    rest = text[at:text.index(end, at)] if end else text[at:]
    m = re.search(r'"BEAM\[%s\]" is: (\S+)$' % name, rest, re.M)
    e = int(m.group(1).upper().split('E')[1]) if 'E' in m.group(1).upper() else 0
    pin(case, r'"BEAM\[%s\]" is: (\S+)$' % name, v, 0.5e-12 * 10.0 ** e, after=section, before=end)


s1, s2, s3, s4 = 'PARTICLE=ELECTRON, ENERGY=1.0', 'PARTICLE=PROTON, MASS=1', 'BEAM, ENERGY=10.04', 'PARTICLE=IONX'
pc = math.sqrt(1 - ME * ME)
for n, v in (('PC', pc), ('GAMMA', 1 / ME), ('BETA', pc), ('EXN', 4 * pc / ME * 1e-9), ('ARAD', RE)):
    check(s1, n, v, s2)
E = math.sqrt(100 + MP * MP)
for n, v in (('ENERGY', E), ('GAMMA', E / MP), ('BETA', 10 / E), ('MASS', MP), ('CHARGE', 1.0)):
    check(s2, n, v, s3)
check(s3, 'PC', math.sqrt(10.043921263243302 ** 2 - MP * MP), s4)
E, pc = 7.5, math.sqrt(7.5 ** 2 - 2.5 ** 2)  # mass 2.5, gamma 3
for n, v in (('ENERGY', E), ('PC', pc), ('BETA', pc / E), ('EX', 1e-6 / (4 * pc / 2.5)),
             ('ARAD', RE * ME * 4 / 2.5)):
    check(s4, n, v, 'PARTICLE=POS,')
check('PARTICLE=POSI', 'MASS', ME, 'EX=2E-9')
g = 1 / ME
check('EX=2E-9', 'EXN', 4 * math.sqrt(g * g - 1) * 2e-9)
check('EX=2E-9', 'EYN', 4 * math.sqrt(g * g - 1) * 1e-9)
done()

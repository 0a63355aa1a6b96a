#!/usr/bin/env python3
"""The rays of cases/lie/lie4_kept_maps.in by the fine integration of
tests/lie/oracle_rk4.py: one sextupole and one quadrupole, each tracked
again after its strength, its tilt or the beam changed (the same element
banks throughout)."""
import os
import sys
sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
import oracle_rk4 as rk
from pinned import pin, done

proton, electron = 0.938271998, 0.000510998902
zs = [3e-5, -2e-6, 1.6e-5, 1.2e-6, 0.0]
zd = [3e-5, -2e-6, 1.6e-5, 1.2e-6, -4e-5]
zq = [1.6e-5, -2e-6, 1.2e-5, 4e-6, -4e-5]
want = {
    'SA': rk.integrate(zs, 0.3, 0.0, 8.0, *rk.beam(proton, 1e7)),
    'SB': rk.integrate(zs, 0.3, 0.0, 4.0, *rk.beam(proton, 1e7)),
    'SC': rk.tilted(zs, 0.3, 0.3, 0.0, 4.0, *rk.beam(proton, 1e7)),
    'SD': rk.tilted(zd, 0.3, 0.3, 0.0, 4.0, *rk.beam(electron, 3.0)),
    'QA': rk.integrate(zq, 0.8, -0.9, 0.0, *rk.beam(electron, 3.0)),
    'QB': rk.integrate(zq, 0.8, 0.5, 0.0, *rk.beam(electron, 3.0)),
    'QC': rk.integrate(zq, 0.8, 0.5, 0.0, *rk.beam(proton, 2.0)),
}
c = 'cases/lie/lie4_kept_maps.in'
row = r'^!CHECK: +1' + r'(?: +-?0\.\d+E[-+]\d+){%d} +(-?0\.\d+E[-+]\d+)'
for table, v in want.items():
    print(table, ' '.join('%.12e' % x for x in v))
    for k in range(4):
        pin(c, row % k, v[k], rk.tol(v[k], 12), after='"%s ' % table, before='Listing of table')
done()

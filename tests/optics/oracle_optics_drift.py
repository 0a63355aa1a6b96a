#!/usr/bin/env python3
"""Oracle of the OPTICS rows of cases/optics/optics_drift.in: from BETX 10,
ALFX 0, BETY 5, ALFY 0, DX 1, DPX 0.1 a drift carries beta = beta0 +
s^2 / beta0 (alfa0 = 0), alfa = -s / beta0 and D = D0 + D'0 s."""
import math
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
from pinned import pin, done


# The table prints 6 significant digits: half a unit of the sixth.
def half6(v): return 0.5 * 10.0 ** (math.floor(math.log10(abs(v))) + 1 - 6) if v else 5e-6


case = 'cases/optics/optics_drift.in'
for name, s, lim in (('PART', 0.0, dict(before='"D1"')), ('D1', 1.0, {}), ('MID', 1.5, {}), ('D2', 3.0, {}),
                     ('D3', 6.0, {}), ('PART', 6.0, dict(after='"D3"'))):
    for col, v in enumerate((s, 10 + s * s / 10, -s / 10, 5 + s * s / 5, 1 + 0.1 * s, 10.0)):
        rx = r'^!CHECK(?:-NEXT)?: +"%s" +(?:"[^"]*" +){3}' % name + r'\S+ +' * col + r'(-?[\d.]+)'
        pin(case, rx, v, half6(v), **lim)
done()

#!/usr/bin/env python3
# Oracle of cases/optics/twiss_ring_edge_slope.in: the tunes Q(d) of the
# HMBA ring at d = -D, +D (D = 5e-4) and its chromaticities Q'(d) at -D, +D
# and 0, as the case pins them, must obey the Taylor relation
#   (Q(D) - Q(-D))/(2D) - (Q'(D) + Q'(-D) - 2 Q'(0))/6 = Q'(0) + O(D^4),
# the second term removing the third-order part Q''' D^2/6 of the
# symmetric difference. The tunes are printed to 1e-6, so the left side is
# known to 1e-6/(2D) = 1e-3; the chromaticities to 1e-6. The mended fault
# (edges at the reference curvature off momentum) gave 0.010 and 0.037.
import os
import re
import sys

D = 5e-4
TOL = 1.2e-3
case = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cases", "optics",
                    "twiss_ring_edge_slope.in")
lines = [l for l in open(case) if l.startswith("!CHECK")]
tunes = [tuple(map(float, re.findall(r"Q[xy]\s+=\s+(\S+)", l))) for l in lines if "total length" in l]
chrom = [tuple(map(float, re.findall(r"Q[xy]'\s+=\s+(\S+)", l))) for l in lines if "delta(s)" in l]
if len(tunes) != 3 or len(chrom) != 3:
    print("case pins", len(tunes), "tune lines and", len(chrom), "chromaticity lines, not 3 and 3")
    sys.exit(1)
bad = 0
for plane in (0, 1):
    qm, qp = tunes[0][plane], tunes[1][plane]
    cm, cp, c0 = chrom[0][plane], chrom[1][plane], chrom[2][plane]
    slope = (qp - qm) / (2 * D) - (cp + cm - 2 * c0) / 6
    ok = abs(slope - c0) <= TOL
    print("%s: tune slope %.6f  chromaticity %.6f  %s" % ("xy"[plane], slope, c0,
                                                          "ok" if ok else "DIFFERS"))
    bad += not ok
sys.exit(1 if bad else 0)

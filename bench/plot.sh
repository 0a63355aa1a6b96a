#!/bin/sh
# PLOT of a TWISS table of 10^4 rows (1250 FODO cells of 8 elements): two
# curves against S with the machine schematic and SPLINE to PostScript;
# prints the time of the run without the PLOT and with it, and the same for
# 2500 cells (the plot's share should grow linearly with the rows).
#   bench/plot.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
for n in 1250 2500; do
  python3 - "$n" <<'PY'
import sys
n = int(sys.argv[1])
head = ['OPTION, ECHO=.FALSE.;', 'QF: QUADRUPOLE, L=0.5, K1=0.8;', 'QD: QUADRUPOLE, L=0.5, K1=-0.8;',
        'B: SBEND, L=1, ANGLE=%r;' % (3.141592653589793 / n), 'D: DRIFT, L=0.5;',
        'CELL: LINE=(QF,D,B,D,QD,D,B,D);', 'RING: LINE=(%d*CELL);' % n,
        'BEAM, PARTICLE=ELECTRON, ENERGY=3;', 'USE, RING;', 'TWISS, SAVE;']
open('base%d.in' % n, 'w').write('\n'.join(head + ['STOP;']) + '\n')
open('plot%d.in' % n, 'w').write('\n'.join(head + ['PLOT, HAXIS=S, VAXIS=BETX, BETY, SPLINE;', 'STOP;']) + '\n')
PY
  for c in base$n plot$n; do
    s=$(date +%s.%N); "$prog" < $c.in > $c.out 2>&1; e=$(date +%s.%N)
    echo "$c: $(echo "$e - $s" | bc) s"
  done
done
ls -l zoq.ps | awk '{print "zoq.ps " $5 " bytes"}'
grep -h "Warning\|Error" *.out | sort | uniq -c
rm -rf "$dir"

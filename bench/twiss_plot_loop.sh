#!/bin/sh
# TWISS, SAVE followed by PLOT (and by BMPM) over a 320-element FODO ring,
# run 500 and 2000 times in a DO loop; the times should scale by 4 (each
# TWISS replaces the table of the pass before, whose banks must not pile up
# for the plot's and BMPM's wipes to walk).
#   bench/twiss_plot_loop.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
for cmd in "PLOT, HAXIS=S, VAXIS=BETX" "BMPM"; do
  for n in 500 2000; do
    cat > loop.in <<IN
BEAM, PARTICLE=ELECTRON, ENERGY=3;
QF: QUADRUPOLE, L=0.5, K1=0.8;
QD: QUADRUPOLE, L=0.5, K1=-0.8;
B: SBEND, L=1, ANGLE=0.07853981633974483;
D: DRIFT, L=0.5;
CELL: LINE=(QF, D, B, D, QD, D, B, D);
RING: LINE=(40*CELL);
USE, RING;
OPTION, -ECHO, -INFO, -WARN;
DO, TIMES=$n;
TWISS, SAVE;
$cmd;
ENDDO;
STOP;
IN
    s=$(date +%s.%N); "$prog" < loop.in > loop.out 2>&1; e=$(date +%s.%N)
    echo "${cmd%%,*} $n passes: $(echo "$e - $s" | bc) s"
    rm -f zoq.ps print
  done
done
rm -rf "$dir"

#!/bin/sh
# OPTICS with every position of a 602-position ring selected, run 400 and
# 1600 times in a DO loop; the times should scale by 4 (cost per run
# constant, the dropped tables do not slow the next runs down).
#   bench/optics_loop.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
for n in 400 1600; do
  cat > loop.in <<IN
BEAM, PARTICLE=ELECTRON, ENERGY=5;
QF: MULTIPOLE, K1L=0.2;
QD: MULTIPOLE, K1L=-0.2;
D: DRIFT, L=5;
CELL: LINE=(QF, D, QD, D);
RING: LINE=(100*CELL);
USE, RING;
SELECT, OPTICS, FULL;
OPTION, -ECHO, -INFO;
DO, TIMES=$n;
OPTICS, COLUMN=S, BETX;
ENDDO;
STOP;
IN
  s=$(date +%s.%N); "$prog" < loop.in > loop.out 2>&1; e=$(date +%s.%N)
  echo "$n runs: $(echo "$e - $s" | bc) s"
done
rm -rf "$dir"

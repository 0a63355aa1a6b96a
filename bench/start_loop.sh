#!/bin/sh
# START in a DO loop inside TRACK: 100,000 and 400,000 starts (time), and
# 1,000 / 4,000 / 16,000 starts (peak memory). The times should scale by 4
# and the memory stay in proportion to the rays (13 words each).
#   bench/start_loop.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
for n in 100000 400000 1000 4000 16000; do
  cat > loop.in <<IN
BEAM, PARTICLE=PROTON, ENERGY=10, EX=1e-6, EY=1e-6;
QF: QUADRUPOLE, L=0.5, K1=0.8;
QD: QUADRUPOLE, L=0.5, K1=-0.8;
D: DRIFT, L=1;
CELL: LINE=(QF, D, QD, D);
USE, CELL;
OPTION, -ECHO, -INFO, -WARN;
TRACK;
DO, TIMES=$n;
START, X=1e-4;
ENDDO;
ENDTRACK;
STOP;
IN
  /usr/bin/time -f "%e %M" -o time.txt "$prog" < loop.in > loop.out 2>&1
  read t kb < time.txt
  echo "$n starts: $t s, peak $kb KB"
done
rm -rf "$dir"

#!/bin/sh
# TWISS, CHROM, SAVE over FODO rings of 10^4, 3.2x10^4 and 10^5 elements:
# cells of (QF, DS, SF, B, D, QD, DS, SD, B, D): quadrupoles L = 0.5,
# K1 = +-0.8, sextupoles L = 0.2, K2 = +-0.5, sector bends L = 1 of angle
# 2 pi / (2 cells), drifts 0.5 and 0.3 m (10 elements a cell).
# Prints the cost per element in yardstick products (ns per plain 6x6
# product, the fastest of runs just before and after); the figure should
# stay flat as the ring grows. The set-up (reading the ring, USE) is timed
# alone and taken off. The table holds at most 64000 rows per segment: with
# SAVE the 10^5 ring's TWISS stops at once with "Table "TWISS" has more than
# 64000 rows per segment", so that ring runs TWISS, CHROM alone, and so does
# a second 3.2x10^4 row to compare it with.
#   bench/twiss_ring.sh build/zoq64 build/dict build/bench/yardstick [reps]
REPS=${4:-3}
. "$(dirname "$0")/ring.sh"
ring() {  # ring <cells> <twiss statement or empty>
  cat <<IN
BEAM, PARTICLE=ELECTRON, ENERGY=5;
QF: QUADRUPOLE, L=0.5, K1=0.8; QD: QUADRUPOLE, L=0.5, K1=-0.8;
SF: SEXTUPOLE, L=0.2, K2=0.5; SD: SEXTUPOLE, L=0.2, K2=-0.5;
B: SBEND, L=1, ANGLE=3.141592653589793/$1;
D: DRIFT, L=0.5; DS: DRIFT, L=0.3;
CELL: LINE=(QF, DS, SF, B, D, QD, DS, SD, B, D);
RING: LINE=($1*CELL);
USE, RING;
OPTION, -ECHO, -INFO;
$2
STOP;
IN
}
y0=$(yard)
printf '%10s %-14s %10s %10s %10s\n' elements command setup_s run_s products
for spec in "1000 SAVE" "3200 SAVE" "3200 NOSAVE" "10000 NOSAVE"; do
  set -- $spec
  cmd="TWISS, CHROM, SAVE;"; [ "$2" = NOSAVE ] && cmd="TWISS, CHROM;"
  ring "$1" "" > setup.in; ring "$1" "$cmd" > run.in
  ts=$(best setup.in); tr=$(best run.in)
  eval "s_$1_$2=$ts; r_$1_$2=$tr"
done
y1=$(yard)
y=$(echo "$y0 $y1" | awk '{ print ($1 < $2) ? $1 : $2 }')
for spec in "1000 SAVE" "3200 SAVE" "3200 NOSAVE" "10000 NOSAVE"; do
  set -- $spec
  ts=$(eval echo \$s_$1_$2); tr=$(eval echo \$r_$1_$2)
  cmd="TWISS,CHROM,SAVE"; [ "$2" = NOSAVE ] && cmd="TWISS,CHROM"
  n=$(($1 * 10))
  p=$(echo "($tr - $ts) * 1000000000 / $n / $y" | bc -l)
  printf '%10d %-14s %10.3f %10.3f %10.1f\n' "$n" "$cmd" "$ts" "$tr" "$p"
done
echo "yardstick: $y0 ns before, $y1 ns after"
grep -h "Error\|Warning" run.out print 2>/dev/null | head -3 || true
rm -rf "$dir"

#!/bin/sh
# DYNAP of 1024 turns with FASTUNE and LYAPUNOV on the ring of
# bench/ring.sh (320 elements), ten times in one run (one DYNAP takes a few
# tens of milliseconds, too near the noise of starting the program): prints
# the time of the set-up alone and with the DYNAPs, and given the yardstick
# the cost of one DYNAP in 6x6 products per element-turn (its time measured
# just before and after the runs).
#   bench/dynap.sh build/zoq64 build/dict [build/bench/yardstick]
# TURNS and DYNAPS in the environment change the 1024 and the ten. THIN=1
# takes the thin-multipole ring instead: the same cells without the thick
# sextupoles, each with thin ones after its quadrupoles (SF: MULTIPOLE,
# K2L=0.2; SD: MULTIPOLE, K2L=-0.2; 400 elements). With CALLGRIND=1 both
# inputs run once under callgrind instead and the instructions per
# element-turn are printed (give small TURNS and DYNAPS, e.g. 256 and 1).
. "$(dirname "$0")/ring.sh"
turns=${TURNS:-1024}; count=${DYNAPS:-10}; elements=320
if [ -n "$THIN" ]; then
  elements=400
  sed -i '/^S: \|^CS: \|^R: /d' ring.txt
  sed -i 's/^C: LINE=(QF, D, B, D, QD, /SF: MULTIPOLE, K2L=0.2;\nSD: MULTIPOLE, K2L=-0.2;\nC: LINE=(QF, SF, D, B, D, QD, SD, /' ring.txt
  sed -i 's/^USE, R;/R: LINE=(40*C);\nUSE, R;/' ring.txt
fi
python3 - "$turns" "$count" <<'PY'
import sys
head = open('ring.txt').read().splitlines() + [
    'DYNAPSTART, FX=10, FY=10, TURNS=%s, FASTUNE, D0=1e-7;' % sys.argv[1]]
runs = ['DYNAP;'] * int(sys.argv[2])
for name, tail in (('setup', []), ('run', runs)):
    open(name + '.in', 'w').write('\n'.join(head + tail + ['STOP;']) + '\n')
PY
if [ -n "$CALLGRIND" ]; then
  for name in setup run; do
    valgrind --tool=callgrind --callgrind-out-file="cg.$name" "$prog" < "$name.in" > "$name.out" 2> "$name.cg"
    eval "i_$name=$(sed -n 's/.*Collected : //p' "$name.cg")"
  done
  echo "instructions: $i_setup set-up, $i_run with the DYNAPs"
  echo "instructions per element-turn: $(echo "($i_run - $i_setup) / ($count * $turns * $elements)" | bc -l | cut -c1-6)"
  grep -A3 "Fractional dynamic" print | head -2; grep "TUNX\|LYAPUNOV =" print
  rm -rf "$dir"
  exit 0
fi
y0=$(yard)
timed setup; timed run
y1=$(yard)
if [ -n "$y0" ]; then
  ns=$(echo "($t_run - $t_setup) * 1000000000 / ($count * $turns * $elements)" | bc -l)
  echo "ns per element-turn: $(echo "$ns" | cut -c1-6)"
  echo "ns per 6x6 product: $y0 before, $y1 after"
  echo "products per element-turn: $(echo "$ns $y0 $y1" | awk '{ print $1 / (($2 < $3) ? $2 : $3) }' | cut -c1-6)"
fi
grep -A3 "Fractional dynamic" print | head -2; grep "TUNX\|LYAPUNOV =" print
rm -rf "$dir"

#!/bin/sh
# DYNAP of 1024 turns with FASTUNE and LYAPUNOV on the ring of
# bench/ring.sh (320 elements), ten times in one run (one DYNAP takes a few
# tens of milliseconds, too near the noise of starting the program): prints
# the time of the set-up alone and with the DYNAPs, and given the yardstick
# the cost of one DYNAP in 6x6 products per element-turn (its time measured
# just before and after the runs).
#   bench/dynap.sh build/zoq64 build/dict [build/bench/yardstick]
# TURNS and DYNAPS in the environment change the 1024 and the ten.
. "$(dirname "$0")/ring.sh"
turns=${TURNS:-1024}; count=${DYNAPS:-10}
python3 - "$turns" "$count" <<'PY'
import sys
head = open('ring.txt').read().splitlines() + [
    'DYNAPSTART, FX=10, FY=10, TURNS=%s, FASTUNE, D0=1e-7;' % sys.argv[1]]
runs = ['DYNAP;'] * int(sys.argv[2])
for name, tail in (('setup', []), ('run', runs)):
    open(name + '.in', 'w').write('\n'.join(head + tail + ['STOP;']) + '\n')
PY
y0=$(yard)
timed setup; timed run
y1=$(yard)
if [ -n "$y0" ]; then
  ns=$(echo "($t_run - $t_setup) * 1000000000 / ($count * $turns * 320)" | bc -l)
  echo "ns per element-turn: $(echo "$ns" | cut -c1-6)"
  echo "ns per 6x6 product: $y0 before, $y1 after"
  echo "products per element-turn: $(echo "$ns $y0 $y1" | awk '{ print $1 / (($2 < $3) ? $2 : $3) }' | cut -c1-6)"
fi
grep -A3 "Fractional dynamic" print | head -2; grep "TUNX\|LYAPUNOV =" print
rm -rf "$dir"

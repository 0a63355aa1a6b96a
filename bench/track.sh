#!/bin/sh
# TRANSPORT tracking of 1000 particles for 1000 turns through the ring of
# bench/ring.sh (320 elements). Prints the time of the set-up alone and with
# the RUN and the cost in ns per particle-element-turn; given the yardstick,
# also in 6x6 products (its time measured just before and after the runs).
#   bench/track.sh build/zoq64 build/dict [build/bench/yardstick]
# RAYS and TURNS in the environment change the 1000s. With CALLGRIND=1 both
# inputs run once under callgrind instead and the instructions per
# particle-element-turn are printed (give small RAYS and TURNS, e.g. 64 and
# 20; valgrind has no AVX2 for i386, so zoq32 shows its SSE2 path there).
. "$(dirname "$0")/ring.sh"
rays=${RAYS:-1000}; turns=${TURNS:-1000}
python3 - "$rays" "$turns" <<'PY'
import sys
rays, turns = int(sys.argv[1]), int(sys.argv[2])
head = open('ring.txt').read().splitlines() + ['OPTION, ECHO=.FALSE.;', 'TRACK;']
for i in range(rays):
    head.append('START, X=%g, Y=%g;' % (1e-4 * (i % 10 + 1), 1e-4 * (i // 100 + 1)))
for name, tail in (('setup', []), ('run', ['RUN, TURNS=%d;' % turns])):
    open(name + '.in', 'w').write('\n'.join(head + tail + ['ENDTRACK;', 'STOP;']) + '\n')
PY
if [ -n "$CALLGRIND" ]; then
  for name in setup run; do
    valgrind --tool=callgrind --callgrind-out-file="cg.$name" "$prog" < "$name.in" > "$name.out" 2> "$name.cg"
    eval "i_$name=$(sed -n 's/.*Collected : //p' "$name.cg")"
  done
  echo "instructions: $i_setup set-up, $i_run with the RUN"
  echo "instructions per particle-element-turn: $(echo "($i_run - $i_setup) / ($rays * $turns * 320)" | bc -l | cut -c1-6)"
  rm -rf "$dir"
  exit 0
fi
y0=$(yard)
timed setup; timed run
y1=$(yard)
ns=$(echo "($t_run - $t_setup) * 1000000000 / ($rays * $turns * 320)" | bc -l)
echo "ns per particle-element-turn: $(echo "$ns" | cut -c1-6)"
if [ -n "$y0" ]; then
  echo "ns per 6x6 product: $y0 before, $y1 after"
  echo "products per particle-element-turn: $(echo "$ns $y0 $y1" | awk '{ print $1 / (($2 < $3) ? $2 : $3) }' | cut -c1-6)"
fi
grep -i "lost\|error" run.out print 2>/dev/null | head -3 || true
rm -rf "$dir"

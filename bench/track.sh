#!/bin/sh
# TRANSPORT tracking of 1000 particles for 1000 turns through the ring of
# bench/ring.sh (320 elements). Prints the time of the set-up alone and with
# the RUN and the cost in ns per particle-element-turn; given the yardstick,
# also in 6x6 products (its time measured just before and after the runs).
#   bench/track.sh build/zoq64 build/dict [build/bench/yardstick]
# RAYS and TURNS in the environment change the 1000s.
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

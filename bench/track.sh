#!/bin/sh
# TRANSPORT tracking of 1000 particles for 1000 turns through 40 cells of
# (QF, D, B, D, QD, D, B, D): quadrupoles L = 0.5, K1 = +-0.8, sector bends
# L = 1 of angle 2 pi/80, drifts 0.5 m, 8 of the drifts 0.5 m sextupoles
# (320 elements). Prints the time of the set-up alone and with the RUN and
# the cost in ns per particle-element-turn.
#   bench/track.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
python3 - <<'PY'
head = ['BEAM, PARTICLE=PROTON, ENERGY=10, EX=1e-6, EY=1e-6;',
        'QF: QUADRUPOLE, L=0.5, K1=0.8;', 'QD: QUADRUPOLE, L=0.5, K1=-0.8;',
        'B: SBEND, L=1, ANGLE=2*3.141592653589793/80;', 'D: DRIFT, L=0.5;',
        'S: SEXTUPOLE, L=0.5, K2=0.2;',
        'C: LINE=(QF, D, B, D, QD, D, B, D);', 'CS: LINE=(QF, S, B, D, QD, D, B, D);',
        'R: LINE=(4*(CS, 4*C, CS, 4*C));', 'USE, R;', 'OPTION, ECHO=.FALSE.;', 'TRACK;']
for i in range(1000):
    head.append('START, X=%g, Y=%g;' % (1e-4 * (i % 10 + 1), 1e-4 * (i // 100 + 1)))
for name, tail in (('setup', []), ('run', ['RUN, TURNS=1000;'])):
    open(name + '.in', 'w').write('\n'.join(head + tail + ['ENDTRACK;', 'STOP;']) + '\n')
PY
for c in setup run; do
  s=$(date +%s.%N); "$prog" < $c.in > $c.out 2>&1; e=$(date +%s.%N)
  eval "t_$c=$(echo "$e - $s" | bc)"
  echo "$c: $(eval echo \$t_$c) s"
done
echo "ns per particle-element-turn: $(echo "($t_run - $t_setup) * 1000000000 / (1000 * 1000 * 320)" | bc -l | cut -c1-6)"
grep -i "lost\|error" run.out print 2>/dev/null | head -3 || true
rm -rf "$dir"

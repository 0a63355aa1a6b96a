#!/bin/sh
# CORRECT on a ring of 1000 thin 60-degree FODO cells with a monitor and a
# corrector per plane in each cell and random misalignments of the lenses:
# NKICK=100 and all correctors, both planes, one iteration; prints the time
# of the set-up alone (definitions, USE, EALIGN) and the extra time of each
# correction.
#   bench/correct.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
python3 - <<'PY'
head = ['OPTION, ECHO=.FALSE.;', 'BEAM, PARTICLE=PROTON, ENERGY=10;',
        'QF: MULTIPOLE, K1L=1.0;', 'QD: MULTIPOLE, K1L=-1.0;',
        'HK: HKICKER;', 'VK: VKICKER;', 'HM: HMONITOR;', 'VM: VMONITOR;', 'D: DRIFT, L=1;',
        'CELL: LINE=(QF,HK,HM,D,QD,VK,VM,D);', 'RING: LINE=(1000*CELL);', 'USE, RING;',
        'SELECT, FLAG=ERROR, CLASS=MULTIPOLE;',
        'EALIGN, DX=1.0E-5*GAUSS(), DY=1.0E-5*GAUSS();']
tails = {'setup': [], 'nkick100': ['CORRECT, NKICK=100;'], 'all': ['CORRECT;']}
for name, tail in tails.items():
    open(name + '.in', 'w').write('\n'.join(head + tail + ['STOP;']) + '\n')
PY
for c in setup nkick100 all; do
  s=$(date +%s.%N); "$prog" < $c.in > $c.out 2>&1; e=$(date +%s.%N)
  echo "$c: $(echo "$e - $s" | bc) s"
done
grep -h "Expected r.m.s." nkick100.out all.out
rm -rf "$dir"

#!/bin/sh
# USE of a sequence of 25000 QF/QD pairs (10^5 positions with its generated
# drifts) and of a line of 10^5 elements built by nested repeats, each used
# four times; prints the time of the definitions alone and with the USEs.
#   bench/use.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
python3 - <<'PY'
head = ['QF: QUADRUPOLE, L=1;', 'QD: QUADRUPOLE, L=1;', 'OPTION, ECHO=.FALSE.;', 'S: SEQUENCE;']
for i in range(25000):
    head += ['QF, AT=%d;' % (4 * i + 1), 'QD, AT=%d;' % (4 * i + 3)]
head += ['ENDSEQUENCE;', 'C: LINE=(QF,QD);', 'C2: LINE=(10*C);', 'C3: LINE=(10*C2);',
         'C4: LINE=(10*C3);', 'C5: LINE=(10*C4);', 'R: LINE=(5*C5);']
for name, tail in (('defs', []), ('seq', ['USE, S;'] * 4), ('line', ['USE, R;'] * 4)):
    open(name + '.in', 'w').write('\n'.join(head + tail + ['STOP;']) + '\n')
PY
for c in defs seq line; do
  s=$(date +%s.%N); "$prog" < $c.in > $c.out 2>&1; e=$(date +%s.%N)
  echo "$c: $(echo "$e - $s" | bc) s"
done
rm -rf "$dir"

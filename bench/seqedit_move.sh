#!/bin/sh
# SEQEDIT MOVE, ELEMENT=SELECTED, BY=0.01 with every quadrupole of a
# sequence of 1760 and of 7400 members selected (QF/QD pairs 2 m apart, so
# no member passes a neighbour), 200 times; prints the time of the input
# without the moves and the time per MOVE, which should scale with the
# members (by about 4).
#   bench/seqedit_move.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
for m in 1760 7400; do
  python3 - "$m" <<'PY'
import sys
m = int(sys.argv[1])
head = ['QF: QUADRUPOLE, L=1;', 'QD: QUADRUPOLE, L=1;', 'OPTION, -ECHO, -INFO;', 'S: SEQUENCE;']
for i in range(m // 2):
    head += ['QF, AT=%d;' % (4 * i + 1), 'QD, AT=%d;' % (4 * i + 3)]
head += ['ENDSEQUENCE;', 'SEQEDIT, SEQUENCE=S;', 'SELECT, FLAG=SEQEDIT, CLASS=QUADRUPOLE;']
for name, k in (('none', 0), ('moves', 200)):
    tail = ['MOVE, ELEMENT=SELECTED, BY=0.01;'] * k
    open(name + '.in', 'w').write('\n'.join(head + tail + ['ENDEDIT;', 'STOP;']) + '\n')
PY
  for c in none moves; do
    s=$(date +%s.%N); "$prog" < $c.in > $c.out 2>&1; e=$(date +%s.%N)
    eval "t_$c=$(echo "$e - $s" | bc)"
  done
  per=$(echo "($t_moves - $t_none) / 200" | bc -l | cut -c1-7)
  echo "$m members: input $t_none s, per MOVE $per s"
done
rm -rf "$dir"

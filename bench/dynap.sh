#!/bin/sh
# One DYNAP of 1024 turns with FASTUNE and LYAPUNOV on the ring of the
# tracking benchmark (bench/track.sh): prints the time of the set-up alone
# and with the DYNAP.
#   bench/dynap.sh build/zoq64 build/dict
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
python3 - <<'PY'
head = ['BEAM, PARTICLE=PROTON, ENERGY=10, EX=1e-6, EY=1e-6;',
        'QF: QUADRUPOLE, L=0.5, K1=0.8;', 'QD: QUADRUPOLE, L=0.5, K1=-0.8;',
        'B: SBEND, L=1, ANGLE=2*3.141592653589793/80;', 'D: DRIFT, L=0.5;',
        'S: SEXTUPOLE, L=0.5, K2=0.2;',
        'C: LINE=(QF, D, B, D, QD, D, B, D);', 'CS: LINE=(QF, S, B, D, QD, D, B, D);',
        'R: LINE=(4*(CS, 4*C, CS, 4*C));', 'USE, R;',
        'DYNAPSTART, FX=10, FY=10, TURNS=1024, FASTUNE, D0=1e-7;']
for name, tail in (('setup', []), ('run', ['DYNAP;'])):
    open(name + '.in', 'w').write('\n'.join(head + tail + ['STOP;']) + '\n')
PY
for c in setup run; do
  s=$(date +%s.%N); "$prog" < $c.in > $c.out 2>&1; e=$(date +%s.%N)
  echo "$c: $(echo "$e - $s" | bc) s"
done
grep -A3 "Fractional dynamic" print | head -2; grep "TUNX\|LYAPUNOV =" print
rm -rf "$dir"

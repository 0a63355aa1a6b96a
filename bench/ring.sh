# The head bench/track.sh, bench/dynap.sh and bench/twiss_ring.sh share
# (sourced, not run): reads the executable, the dictionary and the optional
# yardstick from $1-$3, moves to a fresh folder holding the dictionary,
# writes there ring.txt, the ring of the tracking benchmarks: 40 cells of
# (QF, D, B, D, QD, D, B, D) with quadrupoles L = 0.5, K1 = +-0.8, sector
# bends L = 1 of angle 2 pi/80, drifts 0.5 m, 8 of the drifts 0.5 m
# sextupoles (320 elements), and defines best (seconds of the fastest of
# REPS runs of one input file), timed (the same for <name>.in, set into
# t_<name>) and yard (ns per 6x6 product, empty without a yardstick).
set -e
prog=$(realpath "$1"); dict=$(realpath "$2")
yardstick=""; [ -n "$3" ] && yardstick=$(realpath "$3")
dir=$(mktemp -d); cp "$dict" "$dir/dict"; cd "$dir"
cat > ring.txt <<'RING'
BEAM, PARTICLE=PROTON, ENERGY=10, EX=1e-6, EY=1e-6;
QF: QUADRUPOLE, L=0.5, K1=0.8;
QD: QUADRUPOLE, L=0.5, K1=-0.8;
B: SBEND, L=1, ANGLE=2*3.141592653589793/80;
D: DRIFT, L=0.5;
S: SEXTUPOLE, L=0.5, K2=0.2;
C: LINE=(QF, D, B, D, QD, D, B, D);
CS: LINE=(QF, S, B, D, QD, D, B, D);
R: LINE=(4*(CS, 4*C, CS, 4*C));
USE, R;
RING
# Machine speed here swings by up to two (other load on the host): the
# timed runs and the yardstick each take the best of several tries, so both
# are seen in the same, least disturbed state.
best() {  # best <input file>: fastest of REPS (3) runs, in seconds
  b=""
  for r in $(seq "${REPS:-3}"); do
    s=$(date +%s.%N); "$prog" < "$1" > "${1%.in}.out" 2>&1; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
timed() {  # timed <name>: best of <name>.in into t_<name>
  eval "t_$1=$(best "$1.in")"
  echo "$1: $(eval echo \$t_$1) s"
}
yard() {  # fastest of five yardstick runs
  [ -n "$yardstick" ] && for r in 1 2 3 4 5; do "$yardstick" 300000; done |
    awk '{ v = $5 + 0; if (NR == 1 || v < m) m = v } END { print m }'
  true
}

#!/bin/sh
# The dynamic-aperture scan of the HMBA ring (bench/hmba_ring.in, 32 cells
# of 121 elements) with LIE4: DYNAP of 200 turns from X = 12 mm down by
# factors 0.95 (STEP=0.05), one particle at a time, until it survives.
# Prints the time of the set-up alone (reading the ring, DYNAPSTART with
# its closed orbit) and of the whole run with the scan, the scan's share,
# and given the yardstick both in 6x6 products (its time measured just
# before and after the runs), then the aperture found.
#   bench/lie4_dynap.sh build/zoq64 build/dict [build/bench/yardstick]
# METHOD and TURNS in the environment change LIE4 and the 200. With
# CALLGRIND=1 both inputs run once under callgrind instead and the
# instructions are printed (give small TURNS, e.g. 20).
# The helpers (best, timed, yard) and the scratch folder from bench/ring.sh,
# whose own ring is replaced.
lattice=$(realpath "$(dirname "$0")/hmba_ring.in")
. "$(dirname "$0")/ring.sh"
method=${METHOD:-LIE4}; turns=${TURNS:-200}
cp "$lattice" ring.txt
for name in setup run; do
  {
    cat ring.txt
    echo "DYNAPSTART, X=0.012, STEP=0.05, TURNS=$turns, METHOD=$method;"
    [ "$name" = run ] && echo "DYNAP;"
    echo "STOP;"
  } > "$name.in"
done
if [ -n "$CALLGRIND" ]; then
  for name in setup run; do
    valgrind --tool=callgrind --callgrind-out-file="cg.$name" "$prog" < "$name.in" > "$name.out" 2> "$name.cg"
    eval "i_$name=$(sed -n 's/.*Collected : //p' "$name.cg")"
  done
  echo "instructions: $i_setup set-up, $i_run with the scan, $((i_run - i_setup)) the scan"
else
  y0=$(yard)
  timed setup; timed run
  y1=$(yard)
  echo "scan: $(echo "$t_run - $t_setup" | bc) s"
  if [ -n "$y0" ]; then
    echo "ns per 6x6 product: $y0 before, $y1 after"
    echo "$t_setup $t_run $y0 $y1" | awk '{ y = ($3 < $4) ? $3 : $4
      printf "millions of products: %.1f the run, %.1f the scan\n", $2 * 1000 / y, ($2 - $1) * 1000 / y }'
  fi
fi
grep "DYNAPFRAC\|^BEGIN X" print
rm -rf "$dir"

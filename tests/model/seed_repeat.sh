#!/bin/sh
# Random errors repeat after the same seed and change with another: the
# same EALIGN and EFIELD after EOPT, SEED=n saved by ESAVE give equal files
# for equal seeds and different ones for a different seed.
#   seed_repeat.sh <program> <dict> <definitions> <scratch>
set -e
prog=$1; dict=$2; defs=$3; dir=$4
rm -rf "$dir"; mkdir -p "$dir"; cd "$dir"
cp "$dict" dict
{ cat "$defs"; echo 'SELECT, FLAG=ERROR, FULL;'
  i=0
  for s in 17 17 18; do
    i=$((i + 1))
    echo "EOPT, SEED=$s;"
    echo 'EALIGN, DX=0.001*GAUSS(), DY=RANF(), DPSI=TGAUSS(1.5);'
    echo 'EFIELD, DR(1)=0.01*GAUSS(), DR(2)=0.01*GAUSS(), DA(1)=RANF();'
    echo "ESAVE, FILENAME=\"s$s.$i\", ALIGN, FIELD;"
  done
  echo 'STOP;'; } > run.in
"$prog" < run.in > run.txt 2>&1
set -- s17.* s18.*
test $# -eq 3
cmp -s "$1" "$2" || { echo "same seed, different errors"; exit 1; }
if cmp -s "$1" "$3"; then echo "different seeds, same errors"; exit 1; fi
# Every position drew its own value.
test "$(grep -c 'EALIGN, DX' "$1")" -gt 10
test "$(grep 'EALIGN, DX' "$1" | sort -u | wc -l)" -eq "$(grep -c 'EALIGN, DX' "$1")"

#!/bin/sh
# ESAVE of a run's errors read in a new run (after the same definitions and
# USE) rebuilds the same error banks: the EPRINT listings of both runs agree
# from their column headings on.
#   esave_roundtrip.sh <program> <dict> <definitions> <errors> <scratch>
set -e
prog=$1; dict=$2; defs=$3; errs=$4; dir=$5
rm -rf "$dir"; mkdir -p "$dir"; cd "$dir"
cp "$dict" dict
{ cat "$defs" "$errs"; echo 'SELECT, FLAG=ERROR, FULL;'; echo 'EPRINT;'; echo 'ESAVE, FILENAME="err.save", ALIGN, FIELD;';
  echo 'STOP;'; } > run1.in
"$prog" < run1.in > run1.txt 2>&1
mv print print1
test -s err.save
tail -1 err.save | grep -q '^RETURN$'
# The saved file ends with RETURN: the second run reads it as its input up
# to there.
{ cat "$defs"; grep -v '^RETURN' err.save; echo 'SELECT, FLAG=ERROR, FULL;'; echo 'EPRINT;'; echo 'STOP;'; } > run2.in
"$prog" < run2.in > run2.txt 2>&1
mv print print2
if grep -q 'Error \*\*\*' run2.txt; then echo "second run reported errors"; cat run2.txt; exit 1; fi
# Each saved position is selected alone: every assignment of the second run
# reaches exactly one position (a line begin without its inner elements).
if grep -E 'errors (assigned to|replaced on|added to on)' run2.txt | grep -v ' 1 ele'; then
  echo "a saved selection reached more than one position"; exit 1
fi
strip() { sed -n '/Element sequence/,$p' "$1"; }
strip print1 > a.txt
strip print2 > b.txt
test -s a.txt
diff a.txt b.txt

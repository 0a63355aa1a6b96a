#!/bin/sh
# SAVE of a run's definitions read in a new run and saved again gives the
# same file from its first definition line on (date, time, file name and
# title lines aside).
#   save_roundtrip.sh <program> <dict> <input> <scratch>
set -e
prog=$1; dict=$2; input=$3; dir=$4
rm -rf "$dir"; mkdir -p "$dir"; cd "$dir"
cp "$dict" dict
"$prog" < "$input" > run1.txt 2>&1
test -s first
# The saved file ends with RETURN: the second run reads it as its input up
# to there, then saves again.
{ grep -v '^RETURN' first; echo 'SAVE, FILENAME="second";'; echo 'STOP;'; } > run2.in
"$prog" < run2.in > run2.txt 2>&1
if grep -q 'Error' run2.txt; then echo "second run reported errors"; cat run2.txt; exit 1; fi
strip() { sed -n '/^! FILE:/,$p' "$1" | sed 1d; }
strip first > a.txt
strip second > b.txt
test -s a.txt
diff a.txt b.txt

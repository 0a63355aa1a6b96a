#!/bin/sh
# A dictionary and an input written with CR-LF line ends and tabs read as
# their LF forms: every statement is understood and the echo shows no CR.
# A dictionary without line ends (/dev/zero) is refused at start-up with
# status 2, not read whole into memory.
#   crlf.sh <program> <dict> <scratch>
prog=$1; dict=$2; dir=$3
rm -rf "$dir"; mkdir -p "$dir"; cd "$dir" || exit 1
sed 's/$/\r/' "$dict" > dict
printf 'QF:\tQUADRUPOLE,\tL=1.5;\r\nL:\tLINE=(QF,QF);\r\nUSE, L;\r\nSHOW, QF;\r\nSTOP;\r\n' > run.in
"$prog" < run.in > run.txt 2>&1
rc=$?
[ $rc -eq 0 ] || { echo "status $rc"; exit 1; }
grep -q 'Error' run.txt && { grep Error run.txt; exit 1; }
grep -q 'New beam line expanded: L' run.txt || { echo "USE not run"; exit 1; }
grep -q '^QF: QUADRUPOLE, L=1.5$' run.txt || { echo "SHOW not run"; exit 1; }
if tr -d '\n' < run.txt | grep -q "$(printf '\r')"; then echo "CR in the output"; exit 1; fi
rm -f dict; ln -s /dev/zero dict
echo "STOP;" | timeout 20 "$prog" > zero.txt 2>&1
rc=$?
[ $rc -eq 2 ] || { echo "dictionary /dev/zero: status $rc"; exit 1; }
grep -q 'Wrong version of dictionary -- Aborted.' zero.txt || { echo "no version error"; exit 1; }
exit 0

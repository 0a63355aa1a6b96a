#!/bin/sh
# A line with formal arguments entered without its actuals (bare in a line,
# through a LIST, too few in a nested call) is refused the same way whatever
# the input line of its definition: 0 to 24 empty lines before it.
#   formal_sweep.sh <program> <dict> <scratch>
prog=$1; dict=$2; dir=$3
rm -rf "$dir"; mkdir -p "$dir"; cd "$dir" || exit 1
cp "$dict" dict
fail=0
for form in bare list nested; do
  n=0
  while [ $n -le 24 ]; do
    { i=0; while [ $i -lt $n ]; do echo; i=$((i + 1)); done
      echo 'QF: QUADRUPOLE, L=1;'
      case $form in
        bare) echo 'CELL(X): LINE=(QF,X);'; echo 'L2: LINE=(QF,CELL);'
              want='Missing actual argument list,   entering "CELL".' ;;
        list) echo 'CELL(X): LINE=(QF,X);'; echo 'LS: LIST=(CELL);'
              echo 'L2: LINE=(LS,QF,LS);'
              want='Missing actual argument list,   entering "CELL".' ;;
        nested) echo 'PAIR(A,B): LINE=(A,B);'; echo 'CELL(Y): LINE=(QF,PAIR(Y));'
                echo 'L2: LINE=(CELL(QF));'
                want='Too few actual arguments seen,  entering "PAIR".' ;;
      esac
      echo 'USE, L2;'; echo 'STOP;'; } > run.in
    timeout 10 "$prog" < run.in > run.txt 2>&1
    rc=$?
    if [ $rc -ne 0 ] || ! grep -q "LNFORM.  \*\*\* Error \*\*\* $want" run.txt ||
       grep -q 'New beam line expanded' run.txt; then
      echo "$form after $n empty lines: status $rc"; fail=1
      cp run.in "fail-$form-$n.in"
    fi
    n=$((n + 1))
  done
done
exit $fail

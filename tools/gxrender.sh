#!/usr/bin/env bash
# Renders the pictures a zoq run writes and checks them with Ghostscript.
# Usage: gxrender.sh ZOQ DICT INPUT WORKDIR FILE PAGES [FILE PAGES ...]
# Each FILE (.ps or .eps) must render without error, hold PAGES pages, put
# ink on every page and stay inside its declared BoundingBox; PAGES "-"
# asks only that it renders; PAGES "joined=N" that at least N of its text
# pieces start where the piece before them ended, and none after a gap
# (tools/gxjoins.py).
set -u
zoq=$1 dict=$2 input=$3 work=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
cp "$dict" dict
# The case's "!FILE: name" blocks, up to "!END", are written first.
awk '/^!END/ {f = ""; next} f != "" {print > f} /^!FILE: / {f = $2}' "$input"
"$zoq" < "$input" > stdout.txt 2> stderr.txt || { echo "run failed: $?"; exit 1; }
fail=0
while [ $# -ge 2 ]; do
  f=$1 want=$2
  shift 2
  [ -f "$f" ] || { echo "$f: missing"; fail=1; continue; }
  crop=""
  case $f in *.eps) crop="-dEPSCrop" ;; esac
  if ! gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 $crop -sOutputFile="${f%.*}-%d.png" "$f" > gs.txt 2>&1; then
    echo "$f: Ghostscript failed"; cat gs.txt; fail=1; continue
  fi
  [ "$want" = "-" ] && continue
  if [ "${want#joined=}" != "$want" ]; then
    # Each show logs where it starts and ends, in device points.
    printf '%s\n' '/zoqshow /show load def' \
      '/show {currentpoint transform (S ) print exch =only ( ) print =only' \
      'zoqshow currentpoint transform ( ) print exch =only ( ) print =} bind def' > showlog.ps
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage -r72 showlog.ps "$f" > shows.txt 2>&1 &&
      python3 "$here/gxjoins.py" "${want#joined=}" < shows.txt > joins.txt ||
      { echo "$f: text pieces:"; cat joins.txt; fail=1; }
    continue
  fi
  pages=$(ls "${f%.*}"-*.png 2>/dev/null | wc -l)
  [ "$pages" = "$want" ] || { echo "$f: $pages pages, expected $want"; fail=1; }
  ink=$(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=inkcov -o - "$f" | awk '$4 <= 0 {n++} END {print n + 0}')
  [ "$ink" = 0 ] || { echo "$f: $ink pages without ink"; fail=1; }
  read -r llx lly urx ury < <(grep -m1 '^%%BoundingBox:' "$f" | awk '{print $2, $3, $4, $5}')
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "$f" 2>&1 | grep '^%%BoundingBox:' |
    while read -r _ a b c d; do
      if [ "$a" -lt "$llx" ] || [ "$b" -lt "$lly" ] || [ "$c" -gt "$urx" ] || [ "$d" -gt "$ury" ]; then
        echo "$f: ink at $a $b $c $d outside $llx $lly $urx $ury"; exit 1
      fi
    done || fail=1
done
exit $fail

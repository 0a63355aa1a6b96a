#!/usr/bin/env bash
# Runs a PLOT on a terminal (a pseudo-terminal from script) and checks the
# start-up dialogue, the X11 window under its own Xvfb server and the plot
# file. Usage: gxwindow.sh ZOQ DICT WORKDIR window|stop|markers|nodisplay|eof|none [INPUT]
# stop: the window of a plot whose last x label is 30.0 must show the full
# stop of that label (a stroke polyline that falls on a single pixel).
# markers: a grid of 20 x 20 points as red dot markers (filled polygons
# smaller than a pixel) without a line: each must show as a patch of red
# of its own.
# INPUT replaces the built-in input (one PLOT, its dialogue answers, STOP).
set -u
zoq=$1 dict=$2 work=$3 mode=$4 input=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
cp "$dict" dict
if [ -n "$input" ]; then cp "$input" in; else cat > in <<'IN'
QF: QUADRUPOLE, L=0.5, K1=0.5;
QD: QUADRUPOLE, L=0.5, K1=-0.5;
D: DRIFT, L=2;
CELL: LINE=(QF,D,QD,QD,D,QF);
BEAM, PARTICLE=PROTON, ENERGY=10;
USE, CELL;
TWISS, SAVE;
PLOT, HAXIS=S, VAXIS=BETX,BETY, COLOUR=100;

1

STOP;
IN
fi
if [ "$mode" = markers ]; then
  { echo '@ TYPE             %03s "ODD"'; echo '* A          B'; echo '$ %le        %le'
    for i in $(seq 0 19); do for j in $(seq 0 19); do echo " $i $j"; done; done; } > grid.tfs
  sed -i 's/^TWISS, SAVE;$/READTABLE, TABLE=G, FILENAME="grid.tfs";/;
          s/^PLOT.*/PLOT, TABLE=G, HAXIS=A, VAXIS=B, STYLE=0, SYMBOL=1, COLOUR=2;/' in
fi
# eof: the input ends inside the dialogue; none: neither window nor file.
[ "$mode" = eof ] && sed -i '/^PLOT/q' in
[ "$mode" = none ] && sed -i '/^PLOT/{n;s/^$/no/};s/^1$//' in
[ "$mode" = stop ] && sed -i 's/^PLOT.*/PLOT, HAXIS=S, VAXIS1=BETX, VAXIS2=BETY, HMIN=0, HMAX=30, \&\
      VMIN=0,0, VMAX=30,300, COLOUR=100;/' in
window=no
[ "$mode" = window ] || [ "$mode" = stop ] || [ "$mode" = markers ] && window=yes
fail=0
xpid=""
cleanup() { [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; }
trap cleanup EXIT
# Start an Xvfb of its own and wait until it answers; false (the server
# stopped) when it never does. On a machine running several suites at once
# a server may take a display another is leaving, so up to three are tried.
start_x() {
  : > display.txt
  Xvfb -displayfd 3 -screen 0 1280x1024x24 3> display.txt >> xvfb.log 2>&1 &
  xpid=$!
  for _ in $(seq 300); do [ -s display.txt ] && break; sleep 0.1; done
  [ -s display.txt ] || return 1
  export DISPLAY=":$(cat display.txt)"
  for _ in $(seq 300); do
    xwininfo -root >/dev/null 2>&1 && return 0
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  xpid=""
  return 1
}
if [ $window = yes ]; then
  started=no
  for attempt in 1 2 3; do
    start_x && { started=yes; break; }
    echo "Xvfb attempt $attempt: no answer on display :$(cat display.txt)" >> xvfb.log
  done
  [ $started = yes ] || { echo "Xvfb did not start:"; cat xvfb.log; exit 1; }
else
  unset DISPLAY
fi
# The input stays open until the key is sent (script ends with its input).
[ $window = yes ] || touch keysent
( cat in; for _ in $(seq 1200); do [ -f keysent ] && break; sleep 0.1; done; sleep 1 ) | timeout 150 script -qec "$zoq; echo status=\$?" /dev/null > out.txt 2> err.txt &
run=$!
if [ $window = yes ]; then
  wid=""
  for _ in $(seq 300); do
    wid=$(xdotool search --name '^RUdazo$' 2>/dev/null | head -1)
    [ -n "$wid" ] && grep -q "RUDAZO-X11" out.txt && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "no window RUdazo"; grep -i display out.txt; exit 1; }
  # The window layer waits three seconds before drawing: look until the
  # picture is there.
  # The dump holds the 5-pixel border: the full stop of "30.0" lies at
  # window pixel (870, 582).
  black=0 red=0 stop=""
  box=""
  [ "$mode" = stop ] && box="873,585,878,590"
  [ "$mode" = markers ] && box=blobs
  for _ in $(seq 60); do
    sleep 0.5
    xwd -silent -id "$wid" -out win.xwd 2>/dev/null || continue
    read -r _ w h _ black _ red _ stop < <(python3 "$here/xwdcheck.py" win.xwd win.png $box)
    # The markers: until all 400 are there.
    [ "$red" -gt 0 ] && { [ "$mode" != markers ] || [ "${stop:-0}" -ge 400 ]; } && break
  done
  [ "$black" -gt 0 ] && [ "$red" -gt 0 ] || { echo "pixels: black $black red $red"; fail=1; }
  if [ "$mode" = markers ]; then
    [ "${stop:-0}" -ge 400 ] || { echo "markers: ${stop:-0} of the 400 shown"; fail=1; }
  fi
  if [ "$mode" = stop ]; then
    [ "${stop:-0}" -gt 0 ] || { echo "no full stop in 30.0 at (870, 582)"; fail=1; }
  fi
  info=$(xwininfo -id "$wid")
  echo "$info" | grep -q "Width: 1000" || { echo "width: $info"; fail=1; }
  echo "$info" | grep -q "Height: 670" || { echo "height: $info"; fail=1; }
  echo "$info" | grep -q "Border width: 5" || { echo "border: $info"; fail=1; }
  grep -q "ZOQ terminated" out.txt && { echo "the run did not wait for a key"; fail=1; }
  xdotool key --window "$wid" space 2>/dev/null
  touch keysent
fi
wait "$run"
tr -d '\r' < out.txt > out.clean
grep -q "status=0" out.clean || { echo "exit status:"; tail -3 out.clean; fail=1; }
if [ "$mode" = none ]; then
  grep -q "Neither terminal nor metafile open." out.clean || { echo "no warning"; fail=1; }
  [ -f zoq.ps ] && { echo "zoq.ps written"; fail=1; }
  exit $fail
fi
if [ "$mode" = eof ]; then
  grep -q "^ Error on Input, stop." out.clean || { echo "no input error"; fail=1; }
  grep -q "ZOQ terminated on" out.clean || { echo "no end-of-run lines"; fail=1; }
  exit $fail
fi
# The prompts in order, no file-name prompt.
prompts=$(grep -E "plot on your terminal|write a .ps file|bounding box size|file name" out.clean | cut -c1-30)
want=$' Do you want to plot on your t\n Do you want to write a .ps fi\n specify bounding box size (de'
[ "$prompts" = "$want" ] || { echo "prompts:"; echo "$prompts"; fail=1; }
if [ "$mode" = nodisplay ]; then
  grep -q "cannot open display" out.clean err.txt || { echo "no display message"; fail=1; }
fi
tail -1 zoq.ps | grep -q "%%EOF" || { echo "zoq.ps incomplete"; fail=1; }
grep -q "%%Page: number    1" zoq.ps || { echo "zoq.ps without page"; fail=1; }
exit $fail

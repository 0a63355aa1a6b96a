#!/bin/sh
# Coverage-guided fuzzing of whole zoq64 runs on standard input with AFL++,
# ASan and UBSan. Not run by ctest.
#   tools/fuzz.sh build   make build-fuzz/zoq64 (instrumented)
#   tools/fuzz.sh run [seconds] [jobs]   fuzz in a small tmpfs, cases/ as corpus
# Each job runs in its own scratch folder holding dict; the folders sit in a
# size-capped tmpfs that is wiped now and then, so files written by hostile
# inputs cannot fill the disk.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
bld=$src/build-fuzz
work=${ZOQ_FUZZ_DIR:-/tmp/zoqfuzz}
case "$1" in
build)
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 CC=afl-clang-fast CXX=afl-clang-fast++ \
    cmake -S "$src" -B "$bld" -G Ninja -DZOQ_BUILD32=OFF -DZOQ_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 cmake --build "$bld" -j4 --target zoq64
  ;;
run)
  secs=${2:-1200}; jobs=${3:-3}
  mkdir -p "$work"
  mountpoint -q "$work" || mount -t tmpfs -o size=512m tmpfs "$work" 2>/dev/null || true
  mkdir -p "$work/in" "$work/out"
  # Seeds that run shell commands are left out: mutated, they could do harm.
  for f in "$src"/cases/*/*.in "$src"/examples/*.in; do
    grep -q '^ *SYSTEM' "$f" && continue
    cp "$f" "$work/in/$(basename "$(dirname "$f")")_$(basename "$f")"
  done
  # Keywords and attribute names of the dictionary as mutation tokens.
  tr -c 'A-Z0-9_' '\n' < "$src/dict" | grep -E '^[A-Z][A-Z0-9_]{1,15}$' | sort -u |
    sed 's/.*/"&"/' > "$work/tokens"
  ulimit -f 20480
  export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:symbolize=0:allocator_may_return_null=1
  export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
  i=0
  while [ $i -lt "$jobs" ]; do
    mkdir -p "$work/run$i"; cp "$src/dict" "$work/run$i/dict"
    if [ $i -eq 0 ]; then role="-M m0"; else role="-S s$i"; fi
    (cd "$work/run$i" && exec afl-fuzz $role -i "$work/in" -o "$work/out" \
       -t 1000 -m none -V "$secs" -x "$work/tokens" -- "$bld/zoq64" > "$work/afl$i.log" 2>&1) &
    i=$((i + 1))
  done
  # Wipe what the runs wrote; an input may have overwritten the dictionary.
  end=$(( $(date +%s) + secs + 30 ))
  while [ "$(date +%s)" -lt $end ]; do
    sleep 20
    for d in "$work"/run*; do
      find "$d" -mindepth 1 -maxdepth 1 ! -name dict -exec rm -rf {} + 2>/dev/null || true
      cmp -s "$src/dict" "$d/dict" || cp "$src/dict" "$d/dict"
    done
  done
  wait
  for d in "$work"/run*; do
    find "$d" -mindepth 1 -maxdepth 1 ! -name dict -exec rm -rf {} + 2>/dev/null || true
  done
  grep -h execs_done "$work"/out/*/fuzzer_stats
  ;;
*)
  echo "usage: tools/fuzz.sh build | run [seconds] [jobs]" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang in their own build folder and runs each for a
# bounded time on a copy of its seed corpus (fuzz/corpus/<target>/). Any crash, leak, timeout,
# undefined behaviour or broken check fails the run; the input that caused it is kept in
# $FUZZ_DIR/artifacts/<target>/ and the target's output is printed.
#
#   FUZZ_SECONDS  seconds per target (default 45)
#   FUZZ_JOBS     targets run side by side (default: the number of cores, at most 2)
#   FUZZ_TARGETS  space-separated subset of the targets (default: all)
#   FUZZ_DIR      build folder (default build-fuzz)
#   FUZZ_BUILD_JOBS  parallel compile jobs (default: the number of cores)
# With --build-only the targets are built and not run.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-45}
cores=$(nproc)
FUZZ_JOBS=${FUZZ_JOBS:-$((cores < 2 ? cores : 2))}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARAN_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 "${launcher[@]}" > /dev/null
cmake --build "$FUZZ_DIR" -j "${FUZZ_BUILD_JOBS:-$cores}"
[ "${1:-}" = --build-only ] && exit 0

targets=${FUZZ_TARGETS:-$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')}
run_root="$FUZZ_DIR/run"
rm -rf "$run_root"
mkdir -p "$run_root"

# One target: a fresh copy of its seeds (libFuzzer adds what it finds to the copy, never to the
# repository), a private TMPDIR for the readers that take files, and the log kept for failures.
run_one() {
  local name=$1 root="$run_root/$1" start rc
  mkdir -p "$root/corpus" "$root/tmp" "$FUZZ_DIR/artifacts/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$root/corpus/"
  start=$(date +%s)
  rc=0
  TMPDIR="$root/tmp" TESSARAN_LOGFILE=/dev/null \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$(pwd)/fuzz/ubsan.supp" \
    "$FUZZ_DIR/fuzz/$name" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$FUZZ_DIR/artifacts/$name/" "$root/corpus" > "$root/log" 2>&1 || rc=$?
  local took=$(($(date +%s) - start))
  if [ $rc -ne 0 ]; then
    cat "$root/log"
    echo "=== fuzz $name FAILED (exit $rc) after $took s; inputs in $FUZZ_DIR/artifacts/$name/"
    return 1
  fi
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$root/log" | grep -o '[0-9]*$' || echo '?')
  echo "=== fuzz $name clean: $runs runs in $took s"
}
export -f run_one
export FUZZ_DIR FUZZ_SECONDS run_root

failed=0
printf '%s\n' $targets | xargs -P "$FUZZ_JOBS" -I{} bash -c 'run_one {}' || failed=1
exit $failed

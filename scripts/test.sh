#!/usr/bin/env bash
# Installs what is missing, builds, runs the set-up and parallel render checks in a
# ThreadSanitizer build (module, test host and suite instrumented together), then every test
# suite, then the suites once more under AddressSanitizer + UndefinedBehaviorSanitizer
# (scripts/sanitize.sh), then every fuzz target for a bounded time (scripts/fuzz.sh,
# FUZZ_SECONDS each). Prints how long each stage took. TESSARAN_SKIP_TSAN=1,
# TESSARAN_SKIP_ASAN=1 and TESSARAN_SKIP_FUZZ=1 leave those stages out.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
TSAN_DIR=${TSAN_DIR:-build-tsan}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}

# Each stage line says how much disk is left too: the four build trees and the render suite's
# copies of the bundles (about 90 MB each, twice that under the sanitizers) take some 20 GB
# between them, and a full disk fails whichever step writes next.
free_disk() { df -Pk . | awk 'NR == 2 { printf "%.1f GB", $4 / 1048576 }'; }
stage_start=$(date +%s)
stage() {
  local now
  now=$(date +%s)
  echo "=== stage '$1' took $((now - stage_start)) s, $(free_disk) of disk free"
  stage_start=$now
}
echo "=== $(free_disk) of disk free at the start"

bash scripts/install-deps.sh
stage "install dependencies"

# The benchmarks are run by hand (scripts/bench.sh), so the test run does not build them.
# Optimised (-O2) with line tables only: full debug information makes a compile about a
# third longer, and failures still name file and line. Every tree compiles the core library,
# the OFX layer and the suites in batches (TESSARAN_UNITY_BUILD), which a cold build on few
# cores needs.
bash scripts/build.sh -DTESSARAN_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DTESSARAN_UNITY_BUILD=ON "$@"
stage "build"

if [ "${TESSARAN_SKIP_TSAN:-0}" != 1 ]; then
  # Lightly optimised with line tables only: the optimiser working through the sanitizer's
  # checks doubles an -O2 compile, and the frames' work runs on the OpenCL device, which is not
  # instrumented.
  cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DTESSARAN_SANITIZE=thread -DTESSARAN_BUILD_BENCH=OFF -DTESSARAN_UNITY_BUILD=ON > /dev/null
  cmake --build "$TSAN_DIR" -j "$(nproc)" --target tests_render
  root="$TSAN_DIR/test-root/tsan"
  rm -rf "$root"
  mkdir -p "$root/user" "$root/tmp"
  TESSARAN_LOGFILE="$root/plugin.log" OFX_PLUGIN_LOGFILE="$root/ofx.log" TESSARAN_USER_LOCAL="$root/user" \
    TMPDIR="$root/tmp" TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
    "$TSAN_DIR/tests/tests_render" --gtest_filter='HostContract.SetUp*:Parallel.*:FilmDamage.TwoInstances*:Overscan.TwoInstances*' --gtest_color=no
  stage "ThreadSanitizer: set-up from eight threads, parallel renders, two damage and two overscan instances"
fi

# Every suite runs its tests in a shuffled order, one seed per commit, on fresh folders (ctest's
# fresh_test_root), so a test that leans on another's leftovers, or spoils another, fails here.
# The seed is printed: `bash scripts/independence.sh --seeds SEED`, or a suite run with
# GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=SEED, gives the same order again. The sanitizer stage below
# runs its suites in the same order.
if [ -z "${GTEST_RANDOM_SEED:-}" ]; then
  commit=$(git rev-parse --short=7 HEAD 2>/dev/null || echo 1)
  GTEST_RANDOM_SEED=$(( 16#$commit % 99999 + 1 ))
fi
# A failing suite's output is then its failures and their messages, not a line for every test
# that passed ahead of them.
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED GTEST_BRIEF=${GTEST_BRIEF:-1}
echo "=== the suites run their tests in shuffled order, seed $GTEST_RANDOM_SEED"

# Each suite drives the OpenCL device with every core, so two at a time is enough.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2
stage "test suites (shuffled, seed $GTEST_RANDOM_SEED)"

if [ "${TESSARAN_SKIP_ASAN:-0}" != 1 ]; then
  ASAN_DIR=${ASAN_DIR:-build-asan} bash scripts/sanitize.sh
  stage "AddressSanitizer + UndefinedBehaviorSanitizer: suites and the render suite's small frames"
fi

if [ "${TESSARAN_SKIP_FUZZ:-0}" != 1 ]; then
  # Half a minute per target keeps the whole run inside its budget on a two-core machine.
  FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash scripts/fuzz.sh
  stage "fuzzing: every reader of outside data, ${FUZZ_SECONDS:-30} s per target"
fi

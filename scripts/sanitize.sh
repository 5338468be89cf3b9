#!/usr/bin/env bash
# The test suites once more under AddressSanitizer + UndefinedBehaviorSanitizer, in their own
# build folder (module, test host and suites instrumented together; the build tools stay plain):
# the render suite's small frames through the test host (the whole module, the corrupt-input
# corpus among them), the host-side memory work of the GPU layer (transfers, caches) and the
# common helpers (process launch, logs). The readers of outside data run under the same two
# sanitizers in the fuzzing stage, so their suites are not built here a second time: the build
# is most of this stage's cost. Any report fails the run. Prints how long each part took.
set -euo pipefail
cd "$(dirname "$0")/.."
ASAN_DIR=${ASAN_DIR:-build-asan}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}

suites=(common gpu render)

stage_start=$(date +%s)
stage() {
  local now
  now=$(date +%s)
  echo "=== sanitizer stage '$1' took $((now - stage_start)) s, $(df -Pk . | awk 'NR == 2 { printf "%.1f GB", $4 / 1048576 }') of disk free"
  stage_start=$now
}

# Unoptimised, with line tables only: the optimiser working through the sanitizers' checks
# makes an -O2 compile about 2.5 times as long as a plain one, while -O0 costs what a plain
# build does. The frames' work runs on the OpenCL device, which is not instrumented, so the
# slower host code hardly lengthens the runs; the reports still name file and line.
cmake -S . -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" \
  -DTESSARAN_SANITIZE=address,undefined -DTESSARAN_BUILD_BENCH=OFF -DTESSARAN_UNITY_BUILD=ON > /dev/null
cmake --build "$ASAN_DIR" -j "$(nproc)" --target "${suites[@]/#/tests_}"
stage "build"

# Leaks are not checked: the OpenCL driver and the image libraries keep allocations for the
# life of the process. Undefined behaviour stops the program like a memory error does. The
# sanitizer gives each thread no alternate signal stack of its own: the driver's compiler (LLVM)
# puts one from the heap on the thread that first starts the driver, and the sanitizer, which
# unmaps whatever alternate stack a thread has when it ends, would stop the process there.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:use_sigaltstack=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The damaged program-cache files run in fresh processes that compile every program from
# source with the driver's cache off: minutes under the sanitizers for code that holds no host
# memory work of its own (the file reader is fuzzed under both sanitizers). The plain suite run
# covers them.
export GTEST_FILTER="-CorruptInputs.ProgramCacheFiles"

# As ctest runs them (each suite with its own logs and user folder); ctest prints each one's time.
ctest --test-dir "$ASAN_DIR" --output-on-failure -j 2 -R "^($(IFS='|'; echo "${suites[*]}"))\$"
stage "suites ${suites[*]}"

#!/usr/bin/env bash
# Checks that no test depends on another: every suite of an existing build runs in several
# shuffled orders, and each test runs alone, every run on a fresh user folder, log and
# temporary folder of its own, with the rest of the environment ctest gives that suite.
# Prints what failed (test names, or the test a crashed run was in) and exits non-zero then.
#
#   bash scripts/independence.sh [--seeds "1 2 3 4 5"] [--suites "render gates"] [--no-alone]
#                                [--no-shuffle] [--jobs N]
#
# BUILD_DIR (default build) is the tree to check; its suites must be built. The runs go to
# $BUILD_DIR/independence, made anew each time. Each test alone is one process per test, --jobs
# (default half the cores) at a time.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
seeds="1 2 3 4 5"
suites=""
alone=1
shuffle=1
jobs=$(( $(nproc) / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds) seeds=$2; shift 2 ;;
    --suites) suites=$2; shift 2 ;;
    --no-alone) alone=0; shift ;;
    --no-shuffle) shuffle=0; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

build=$(cd "$BUILD_DIR" && pwd)
out="$build/independence"
rm -rf "$out"
mkdir -p "$out"

# name <TAB> program <TAB> environment (NAME=value;...) of every Google Test suite ctest runs.
ctest --test-dir "$build" --show-only=json-v1 |
  jq -r '.tests[] | select((.command // []) | index("--gtest_color=no")) |
         [.name, .command[0], ([.properties[]? | select(.name == "ENVIRONMENT") | .value | join(";")] | join(""))] |
         @tsv' > "$out/suites.tsv"

# Runs one suite's program in a fresh folder below $1 with the suite's environment, its test
# root replaced by that folder; the remaining arguments go to the program.
run_fresh() {
  local root=$1 name=$2 program=$3 env=$4
  shift 4
  mkdir -p "$root/user" "$root/tmp"
  local vars=()
  IFS=';' read -ra pairs <<< "$env"
  for pair in "${pairs[@]}"; do
    vars+=("${pair//$build\/test-root\/$name/$root}")
  done
  env "${vars[@]}" "$program" --gtest_color=no "$@"
}
export -f run_fresh
export build

failures="$out/failures.txt"
: > "$failures"

while IFS=$'\t' read -r name program env; do
  if [ -n "$suites" ] && ! [[ " $suites " == *" $name "* ]]; then continue; fi
  if [ "$shuffle" = 1 ]; then
    for seed in $seeds; do
      log="$out/$name/seed-$seed.log"
      mkdir -p "$out/$name"
      start=$(date +%s)
      run_fresh "$out/$name/seed-$seed" "$name" "$program" "$env" --gtest_shuffle --gtest_random_seed="$seed" \
        > "$log" 2>&1
      rc=$?
      echo "$name, seed $seed: exit $rc ($(( $(date +%s) - start )) s)"
      if [ "$rc" != 0 ]; then
        failed=$(grep -E '^\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/]+' "$log" | awk '{print $4}' | sort -u)
        [ -n "$failed" ] || failed="crashed in $(grep -E '^\[ RUN      \]' "$log" | tail -1 | awk '{print $4}')"
        while read -r test; do echo "$name seed $seed: $test" >> "$failures"; done <<< "$failed"
      fi
    done
  fi
  if [ "$alone" = 1 ]; then
    mkdir -p "$out/$name/alone"
    start=$(date +%s)
    "$program" --gtest_list_tests | awk '/^[^ ]/ {suite=$1} /^  / {print suite $1}' |
      xargs -P "$jobs" -I{} bash -c '
        name=$0 program=$1 env=$2 test=$3 dir=$4
        mkdir -p "$dir/$test"
        if ! run_fresh "$dir/$test" "$name" "$program" "$env" --gtest_filter="$test" > "$dir/$test.log" 2>&1; then
          echo "$test"
        fi' "$name" "$program" "$env" {} "$out/$name/alone" > "$out/$name/alone-failed.txt"
    echo "$name, each test alone: $(wc -l < "$out/$name/alone-failed.txt") failed ($(( $(date +%s) - start )) s)"
    while read -r test; do echo "$name alone: $test" >> "$failures"; done < "$out/$name/alone-failed.txt"
  fi
done < "$out/suites.tsv"

if [ -s "$failures" ]; then
  echo "=== failed (logs in $out):"
  cat "$failures"
  exit 1
fi
echo "=== every run passed"

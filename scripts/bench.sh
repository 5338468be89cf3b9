#!/usr/bin/env bash
# The speed and memory figures, on an otherwise idle machine: every benchmark (median of three
# runs), then the test host's own view of the shipped edition at 1080p and 2160p on host memory
# (one frame and eleven frames, wall time and peak memory from /usr/bin/time -v). Arguments are
# benchmark names (e.g. grain_bench); none runs them all. Builds what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DTESSARAN_BUILD_BENCH=ON > /dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TESSARAN_LOGFILE="$work/plugin.log"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg)"

# "host" alone runs only the test host's view.
host_only=0
[ "${1:-}" = host ] && host_only=1 && shift
benches=("$@")
if [ ${#benches[@]} -eq 0 ] && [ $host_only -eq 0 ]; then
  for b in "$BUILD_DIR"/bench/*_bench; do benches+=("$(basename "$b")"); done
fi
for b in "${benches[@]}"; do
  echo "### $b"
  if [ "$b" = cold_bench ]; then
    "$BUILD_DIR/bench/$b" 2>&1 | grep -E "^(Cold|Warm)"
  else
    "$BUILD_DIR/bench/$b" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>&1 | grep -E "_median"
  fi
done

[ $# -eq 0 ] || exit 0
[ $host_only -eq 1 ] || [ ${#benches[@]} -gt 0 ] || exit 0
bundle="$BUILD_DIR/bundles/TessaranQuillmarshGrainOpenCL_x86_64_v7.ofx.bundle"
convert -size 1920x1080 gradient:red-blue -depth 16 "$work/in1080.png"
convert -size 3840x2160 gradient:green-orange -depth 16 "$work/in2160.png"
echo "### test host, shipped edition, host memory"
for r in 1080 2160; do
  for f in 1 11; do
    mkdir -p "$work/user"
    /usr/bin/time -f "%M %e" -o "$work/time" env TESSARAN_USER_LOCAL="$work/user" "$BUILD_DIR/tools/ofxhost" render \
      "$bundle" --input "$work/in$r.png" --output "$work/out.tif" --host-memory --frames "$f" > "$work/render.json"
    read -r peak wall < "$work/time"
    seconds=$(grep -o '"seconds": *[0-9.]*' "$work/render.json" | grep -o '[0-9.]*$')
    echo "${r}p, $f frame(s): render ${seconds} s, process ${wall} s, peak ${peak} KB"
  done
done

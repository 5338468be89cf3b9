#!/usr/bin/env bash
# The speed and memory figures, on an otherwise idle machine: every benchmark (median of three
# runs), then the test host's own view of the shipped edition at 1080p and 2160p on host memory
# (one frame and eleven frames, wall time and peak memory from /usr/bin/time -v) and of the full
# edition (per frame from a six-frame and a one-frame run of a moving source: at its defaults,
# with the colour head, with film breath and with every section on). Arguments are benchmark
# names (e.g. grain_bench); none runs them all; "host" runs only the test host's view, "full"
# only the full edition's. Builds what is missing first (BENCH_NO_BUILD=1 uses the build as it is).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
if [ "${BENCH_NO_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DTESSARAN_BUILD_BENCH=ON > /dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)" > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TESSARAN_LOGFILE="$work/plugin.log"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg)"

# "host" alone runs only the test host's view.
host_only=0
full_only=0
[ "${1:-}" = host ] && host_only=1 && shift
[ "${1:-}" = full ] && host_only=1 && full_only=1 && shift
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
# One render through the test host: wall seconds of the render, peak KB of the process.
host_render() {  # bundle resolution frames [--set name=value ...]
  local b=$1 r=$2 f=$3
  shift 3
  mkdir -p "$work/user"  # kept between runs: the program binaries cached by the first stay
  /usr/bin/time -f "%M %e" -o "$work/time" env TESSARAN_USER_LOCAL="$work/user" "$BUILD_DIR/tools/ofxhost" render \
    "$b" --input "$work/in$r.png" --output "$work/out.tif" --host-memory --varying-source --frames "$f" "$@" \
    > "$work/render.json"
  read -r peak _ < "$work/time"
  seconds=$(grep -o '"seconds": *[0-9.]*' "$work/render.json" | grep -o '[0-9.]*$')
}
full="$BUILD_DIR/bundles/TessaranQuillmarshGrainFullOpenCL_x86_64_v7.ofx.bundle"
every=(--set inputEnabled=true --set filmCompressionGroupEnabled=true --set colorHeadEnabled=true
  --set halationEnabled=true --set bloomCorrectionEnabled=true --set filmDamageEnabled=true
  --set filmBreathEnabled=true --set gateWeaveEnabled=true --set overscanEnabled=true --set vignetteEnabled=true)
full_case() {  # label resolution [--set ...]
  local label=$1 r=$2
  shift 2
  host_render "$full" "$r" 6 "$@"
  local six=$seconds
  host_render "$full" "$r" 1 "$@"
  local one=$seconds one_peak=$peak
  echo "${r}p, full edition, $label: $(python3 -c "print(f'{($six - $one) / 5:.3f}')") s per frame (6 frames ${six} s, 1 frame ${one} s), peak of one frame ${one_peak} KB, load $(cut -d' ' -f1 /proc/loadavg)"
}
if [ $full_only -eq 0 ]; then
  echo "### test host, shipped edition, host memory"
  for r in 1080 2160; do
    host_render "$bundle" "$r" 6
    six=$seconds
    host_render "$bundle" "$r" 1
    echo "${r}p, shipped edition: $(python3 -c "print(f'{($six - $seconds) / 5:.3f}')") s per frame, load $(cut -d' ' -f1 /proc/loadavg)"
  done
fi
echo "### test host, full edition, host memory, moving source"
host_render "$full" 1080 1 "${every[@]}"  # fills the program binary cache
host_render "$bundle" 1080 6
six=$seconds
host_render "$bundle" 1080 1
echo "1080p, shipped edition (the reference of the full edition's defaults): $(python3 -c "print(f'{($six - $seconds) / 5:.3f}')") s per frame, load $(cut -d' ' -f1 /proc/loadavg)"
full_case "defaults" 1080
full_case "defaults + colour head" 1080 --set colorHeadEnabled=true
full_case "defaults + film breath" 1080 --set filmBreathEnabled=true
full_case "every section" 1080 "${every[@]}"
full_case "every section" 2160 "${every[@]}"
[ $full_only -eq 0 ] || exit 0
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

#!/usr/bin/env bash
# The speed and memory figures, on an otherwise idle machine: every benchmark (median of three
# runs), then the test host's own view of the shipped edition at 1080p and 2160p on host memory
# (one frame and eleven frames, wall time, CPU time and peak memory from /usr/bin/time) with
# darktable's grain module on the same 1080p frame and the ratio of the two (skipped when
# darktable-cli is not installed), and of the full edition (per frame from a FULL_FRAMES-frame
# (16) and a one-frame run of a moving source, median of FULL_ROUNDS (3) rounds: at its defaults,
# with the colour head, with film breath and with every section on). Arguments are benchmark
# names (e.g. grain_bench); none runs them all;
# "host" runs only the shipped edition's view through the test host, "full" only the full
# edition's. Builds what is missing first (BENCH_NO_BUILD=1 uses the build as it is).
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
# Per frame of one case: the difference between a FULL_FRAMES-frame and a one-frame run over
# FULL_FRAMES - 1 (start-up excluded); peak of the one-frame run.
case_per_frame() {  # bundle resolution [--set ...]
  local b=$1 r=$2 frames=${FULL_FRAMES:-16}
  shift 2
  host_render "$b" "$r" "$frames" "$@"
  local many=$seconds
  host_render "$b" "$r" 1 "$@"
  per_frame=$(python3 -c "print(f'{($many - $seconds) / ($frames - 1):.4f}')")
}
shipped_edition() {
echo "### test host, shipped edition, host memory"
# Per frame: the difference between an eleven-frame and a one-frame run over ten (start-up
# excluded), wall time of the render and CPU time of the whole process. A first render, not
# counted, builds the kernels a changed program needs into the device's cache.
calc() { awk "BEGIN { printf \"%.4f\", $* }"; }
declare -A render cpu
for r in 1080 2160; do
  mkdir -p "$work/user"
  env TESSARAN_USER_LOCAL="$work/user" "$BUILD_DIR/tools/ofxhost" render "$bundle" --input "$work/in$r.png" \
    --output "$work/out.tif" --host-memory --frames 1 > /dev/null
  for f in 1 11; do
    mkdir -p "$work/user"
    /usr/bin/time -f "%M %e %U %S" -o "$work/time" env TESSARAN_USER_LOCAL="$work/user" "$BUILD_DIR/tools/ofxhost" render \
      "$bundle" --input "$work/in$r.png" --output "$work/out.tif" --host-memory --frames "$f" > "$work/render.json"
    read -r peak wall user sys < "$work/time"
    render[$r.$f]=$(grep -o '"seconds": *[0-9.]*' "$work/render.json" | grep -o '[0-9.]*$')
    cpu[$r.$f]=$(calc "$user + $sys")
    echo "${r}p, $f frame(s): render ${render[$r.$f]} s, process ${wall} s (CPU ${cpu[$r.$f]} s), peak ${peak} KB"
  done
  render[$r]=$(calc "(${render[$r.11]} - ${render[$r.1]}) / 10")
  cpu[$r]=$(calc "(${cpu[$r.11]} - ${cpu[$r.1]}) / 10")
  echo "${r}p per frame: ${render[$r]} s (CPU ${cpu[$r]} s)"
done

# darktable's grain module (its defaults) on the same 1080p frame, the only module enabled in the
# sidecar beyond the ones every export runs: the module's own time per frame as darktable logs it
# (-d perf), the median of six frames of one run, so start-up is excluded.
echo "### darktable grain module, 1080p"
if ! command -v darktable-cli > /dev/null; then
  echo "darktable-cli not installed: skipped"
  return 0
fi
mkdir -p "$work/dt/in" "$work/dt/conf"
for i in 1 2 3 4 5 6; do cp "$work/in1080.png" "$work/dt/in/f$i.png"; done
# Grain parameters (version 2): lightness channel, coarseness 1600 (scale 1600 / 213.2),
# strength 25, midtones bias 100.
params=$(python3 -c 'import struct; print(struct.pack("<ifff", 2, 1600.0 / 213.2, 25.0, 100.0).hex())')
cat > "$work/dt/grain.xmp" <<XMP
<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:darktable="http://darktable.sf.net/"
    darktable:xmp_version="5" darktable:auto_presets_applied="1" darktable:history_end="1">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:num="0" darktable:operation="grain" darktable:enabled="1" darktable:modversion="2"
      darktable:params="$params" darktable:multi_name="" darktable:multi_priority="0"/>
    </rdf:Seq>
   </darktable:history>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
XMP
darktable-cli "$work/dt/in" "$work/dt/grain.xmp" "$work/dt/out/\$(FILE_NAME)" --out-ext png --core \
  --configdir "$work/dt/conf" --disable-opencl -d perf > "$work/dt/log" 2>&1 || true
grep "processed \`grain'" "$work/dt/log" | sed -E 's/.*took ([0-9.]+) secs \(([0-9.]+) CPU\).*/\1 \2/' > "$work/dt/times"
if [ "$(wc -l < "$work/dt/times")" -lt 1 ]; then
  echo "darktable did not report its grain module: see its log"; tail -5 "$work/dt/log"; return 0
fi
dt_wall=$(cut -d' ' -f1 "$work/dt/times" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
dt_cpu=$(cut -d' ' -f2 "$work/dt/times" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
printf 'darktable grain module per frame: %.3f s (CPU %.3f s), %d frames, load %s\n' "$dt_wall" "$dt_cpu" \
  "$(wc -l < "$work/dt/times")" "$(cut -d' ' -f1-3 /proc/loadavg)"
echo "shipped edition 1080p / darktable grain: $(calc "${render[1080]} / $dt_wall") (wall)," \
  "$(calc "${cpu[1080]} / $dt_cpu") (CPU)"
}

if [ $full_only -eq 0 ]; then
  shipped_edition
fi
if [ $full_only -eq 1 ] || [ $host_only -eq 0 ]; then
  echo "### test host, full edition, host memory, moving source"
  host_render "$full" 1080 1 "${every[@]}"  # fills the program binary cache
  # The machine's speed may drift between minutes: every case runs once per round, in turn, and
  # each figure is the median of its rounds, each addition the median of its differences to the
  # defaults of the same round.
  labels=("shipped edition" "defaults" "defaults + colour head" "defaults + film breath" "every section")
  declare -A figure peaks
  rounds=${FULL_ROUNDS:-3}
  for ((round = 0; round < rounds; ++round)); do
    case_per_frame "$bundle" 1080; figure[0.$round]=$per_frame
    case_per_frame "$full" 1080; figure[1.$round]=$per_frame; peaks[1]=$peak
    case_per_frame "$full" 1080 --set colorHeadEnabled=true; figure[2.$round]=$per_frame; peaks[2]=$peak
    case_per_frame "$full" 1080 --set filmBreathEnabled=true; figure[3.$round]=$per_frame; peaks[3]=$peak
    case_per_frame "$full" 1080 "${every[@]}"; figure[4.$round]=$per_frame; peaks[4]=$peak
    echo "round $((round + 1)): $(for i in 0 1 2 3 4; do printf '%s %s s; ' "${labels[$i]}" "${figure[$i.$round]}"; done)load $(cut -d' ' -f1 /proc/loadavg)"
  done
  median() { python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.4f}')" "$@"; }
  for i in 0 1 2 3 4; do
    values=(); differences=()
    reference=$((i >= 2 ? 1 : 0))
    for ((round = 0; round < rounds; ++round)); do
      values+=("${figure[$i.$round]}")
      differences+=("$(python3 -c "print(${figure[$i.$round]} - ${figure[$reference.$round]})")")
    done
    line="1080p, ${labels[$i]}: $(median "${values[@]}") s per frame (median of ${values[*]})"
    [ "$i" -ge 1 ] && [ "$i" -le 3 ] && line+=", $(median "${differences[@]}") s over the ${labels[$reference]}"
    [ "$i" -ge 1 ] && line+=", peak of one frame ${peaks[$i]} KB"
    echo "$line"
  done
  values=()
  for ((round = 0; round < rounds; ++round)); do
    case_per_frame "$full" 2160 "${every[@]}"
    values+=("$per_frame")
  done
  echo "2160p, every section: $(median "${values[@]}") s per frame (median of ${values[*]}), peak of one frame $peak KB"
fi

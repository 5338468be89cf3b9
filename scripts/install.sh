#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in bundle, installs it where OFX
# hosts on Linux look for plug-ins (/usr/OFX/Plugins, or the folder given as argument) and
# renders the sample frame through the installed bundle.
#
#   bash scripts/install.sh [--full] [PREFIX]
#
# --full also installs the full edition (every section of the film chain) beside the shipped
# one, as TessaranQuillmarshGrainFullOpenCL_x86_64_v7.ofx.bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
FULL=0
PREFIX=/usr/OFX/Plugins
for arg in "$@"; do
  case "$arg" in
    --full) FULL=1 ;;
    *) PREFIX="$arg" ;;
  esac
done
BUILD_TYPE=${BUILD_TYPE:-Release} BUILD_DIR=${BUILD_DIR:-build-release} \
  bash scripts/build.sh -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCH=OFF
BUILD_DIR=${BUILD_DIR:-build-release}
cmake --install "$BUILD_DIR" --prefix "$PREFIX"
if [ "$FULL" = 1 ]; then
  cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component full
fi
echo "Installed under $PREFIX"

# The sample frame (ramps, grey and colour patches, a small scene with fine detail), drawn by
# the build and rendered with default settings through the installed bundle by the test host,
# on the host-memory path that Linux hosts use.
BUNDLE="$PREFIX/TessaranQuillmarshGrainOpenCL_x86_64_v7.ofx.bundle"
SAMPLE_DIR="$BUILD_DIR/sample"
mkdir -p "$SAMPLE_DIR"
"$BUILD_DIR/tessaran_sample_frame" "$SAMPLE_DIR/sample_frame.png" >/dev/null
"$BUILD_DIR/tools/ofxhost" render "$BUNDLE" --host-memory \
  --input "$SAMPLE_DIR/sample_frame.png" --output "$SAMPLE_DIR/sample_frame_grain.png" > "$SAMPLE_DIR/render.json"
echo "Sample frame rendered: $(realpath "$SAMPLE_DIR/sample_frame_grain.png") (input: sample_frame.png beside it)"

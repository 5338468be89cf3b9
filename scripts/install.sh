#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-in bundle, installs it where OFX
# hosts on Linux look for plug-ins (/usr/OFX/Plugins, or the folder given as first argument)
# and renders the sample frame through the installed bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
PREFIX=${1:-/usr/OFX/Plugins}
BUILD_TYPE=${BUILD_TYPE:-Release} BUILD_DIR=${BUILD_DIR:-build-release} \
  bash scripts/build.sh -DTESSARAN_BUILD_TESTS=OFF -DTESSARAN_BUILD_BENCH=OFF
BUILD_DIR=${BUILD_DIR:-build-release}
cmake --install "$BUILD_DIR" --prefix "$PREFIX"
echo "Installed under $PREFIX"

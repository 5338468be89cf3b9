#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh "$@"
BUILD_DIR=${BUILD_DIR:-build}
# Each suite drives the OpenCL device with every core, so two at a time is enough.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2

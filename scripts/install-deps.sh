#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sample render need.
# Idempotent: only packages that are missing are installed, and the package lists are
# refreshed at most once per run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3 ccache
  # OpenCL: headers, ICD loader and PoCL as the CPU device
  opencl-headers ocl-icd-opencl-dev pocl-opencl-icd clinfo
  # images, metadata, storage, JSON, maths
  libopencv-dev libexiv2-dev libsqlite3-dev sqlite3 nlohmann-json3-dev
  libcereal-dev rapidjson-dev libarmadillo-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev imagemagick jq
  # profile fixtures: catalogues written with MessagePack, XMP packets read back
  python3-msgpack exiv2
  # build-time colour tables; ocioconvert as the reference of the profile stages' tests
  libopencolorio-dev opencolorio-tools
  # the 140-patch colour chart's reference description, converted at build time
  argyll-ref
  # fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang-19 libclang-rt-19-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

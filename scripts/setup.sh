#!/usr/bin/env bash
# Installs the Debian packages Tessellon needs (only those missing), builds,
# and then runs the application or every test.
#   bash scripts/setup.sh          install and build
#   bash scripts/setup.sh run      ... and start the window
#   bash scripts/setup.sh test     ... and run every test, plain and under ASan/UBSan
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
action=${1:-build}
jobs=$(nproc)

packages=(
  # build and test
  cmake ninja-build g++ pkg-config python3 googletest libgtest-dev libbenchmark-dev
  # the window and picture files (TIFF comes with the image-formats plugins)
  qt6-base-dev qt6-image-formats-plugins libpng-dev
  # small PNGs inflated in one call
  libdeflate-dev
  # emoji captions and a plain UI font
  fonts-noto-color-emoji fonts-dejavu-core
  # the loader tapes, tape tools, the emulated Spectrum that loads our tapes
  zmakebas fuse-emulator-utils libz80ex-dev libspectrum-dev opense-basic
  # fuzzing
  clang libclang-rt-14-dev
  # the Debian package: the manual page, dependencies, the desktop files' checks
  help2man dpkg-dev desktop-file-utils appstream
  # the window read from outside through the accessibility bus
  xvfb dbus dbus-x11 at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build() {  # folder, extra cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$action" in
  build)
    build build
    ;;
  run)
    build build
    exec build/bin/tessellon
    ;;
  test)
    export QT_QPA_PLATFORM=offscreen
    build build
    ctest --test-dir build --output-on-failure -j "$jobs"
    # Once more under the sanitizers; benchmarks add nothing there. At -Og,
    # as unoptimised code took these tests twice as long.
    build build-asan -DTESSELLON_SANITIZE=ON -DTESSELLON_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
      "-DCMAKE_CXX_FLAGS_DEBUG=-g -Og"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
    if [[ -x scripts/fuzz.sh ]]; then scripts/fuzz.sh; fi
    ;;
  *)
    echo "usage: $0 [build|run|test]" >&2
    exit 2
    ;;
esac

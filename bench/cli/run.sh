#!/usr/bin/env bash
# Whole-process timings of tessellon-convert against the usual tools:
#  (a) a 24-megapixel JPEG to a .scr, against ImageMagick doing only the
#      scaling, dithering and palette part of that work;
#  (b) a 256 x 192 PNG to a .wav, against fuse-emulator-utils' tape2wav
#      turning the same screen's .tzx into a 96 kHz .wav.
# Usage: bench/cli/run.sh [BUILD_DIR] (default: build). Uses hyperfine when
# present, else a loop timed by bash. RUNS sets the number of runs (10).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
converter=$build/bin/tessellon-convert
runs=${RUNS:-10}
work=${BENCH_DIR:-$build/bench-cli}
# The real ImageMagick, not a wrapper earlier in PATH.
magick=${MAGICK:-/usr/bin/convert}
tape2wav=${TAPE2WAV:-$(command -v tape2wav || true)}

[[ -x $converter ]] || { echo "no $converter: build first" >&2; exit 1; }
[[ -x $magick ]] || { echo "no ImageMagick at $magick (set MAGICK)" >&2; exit 1; }
mkdir -p "$work"
cd "$work"

# Inputs, made once.
if [[ ! -f big.jpg ]]; then
  echo "making big.jpg (6000 x 4000, from sample 13 with noise)..."
  "$magick" "$root/resources/samples/sample13.png" -resize '6000x4000!' -attenuate 0.3 +noise Gaussian \
    -quality 90 big.jpg
fi
if [[ ! -f palette.png ]]; then
  # The 16 Spectrum colours: 0 and 216 for the basic eight, 0 and 255 for the bright ones.
  args=()
  for level in 216 255; do
    for n in 0 1 2 3 4 5 6 7; do
      args+=("xc:rgb($(( n & 2 ? level : 0 )),$(( n & 4 ? level : 0 )),$(( n & 1 ? level : 0 )))")
    done
  done
  "$magick" -size 1x1 "${args[@]}" +append palette.png
fi
cp "$root/resources/samples/sample13.png" screen.png
"$converter" --force screen.png screen.tzx

time_runs() {  # name, command...: mean wall time of $runs runs after one warm-up
  local name=$1; shift
  "$@" >/dev/null 2>&1
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1; done
  end=$(date +%s%N)
  printf '%-40s %8.1f ms\n' "$name" "$(echo "($end - $start) / $runs / 1000000" | bc -l)"
}

compare() {  # title, name A, command A, name B, command B
  echo
  echo "== $1"
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 2 --runs "$runs" --style basic -N \
      --command-name "$2" "$3" --command-name "$4" "$5"
  else
    time_runs "$2" bash -c "$3"
    time_runs "$4" bash -c "$5"
  fi
}

compare "24-megapixel JPEG to a Spectrum screen" \
  "tessellon-convert big.jpg big.scr" "$converter --force big.jpg big.scr" \
  "ImageMagick resize+dither+remap" \
  "$magick big.jpg -filter Lanczos -resize 256x192^ -gravity center -extent 256x192 -ordered-dither o4x4 -remap palette.png magick.png"

if [[ -n $tape2wav ]]; then
  compare "256 x 192 picture to 96 kHz tape audio" \
    "tessellon-convert screen.png screen.wav" "$converter --force screen.png screen.wav" \
    "tape2wav -r 96000 screen.tzx" "$tape2wav -r 96000 screen.tzx tape2wav.wav"
else
  echo "no tape2wav (Debian package fuse-emulator-utils): skipping the tape audio comparison"
fi

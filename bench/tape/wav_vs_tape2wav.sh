#!/usr/bin/env bash
# Whole-process time of our .wav export against Debian's tape2wav (from
# fuse-emulator-utils) rendering the equivalent .tzx at the same rate.
#   bench/tape/wav_vs_tape2wav.sh [build folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export_tool=$build/bin/tape_export
for tool in "$export_tool" tape2wav hyperfine; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 6912 /dev/urandom >"$work/screen.bin"
"$export_tool" "$work/screen.bin" "$work/screen.tzx"

hyperfine --warmup 3 --runs 40 -N \
  --command-name "tape2wav -r 96000 (.tzx)" "tape2wav -r 96000 $work/screen.tzx $work/tape2wav.wav" \
  --command-name "tape_export (.wav)" "$export_tool $work/screen.bin $work/ours.wav"

ls -l "$work/tape2wav.wav" "$work/ours.wav" | awk '{print $5, $9}'

#!/usr/bin/env bash
# Whole-process figures of tessellon-convert beside the usual tools, in one
# run, with their ratios:
#  1. a 256 x 192 PNG to a .scr against ImageMagick's convert PNG to PPM;
#  2. a 24-megapixel JPEG to a .scr against djpeg -scale 1/8 and vipsthumbnail;
#  3. a 256 x 192 PNG to a .wav against tape2wav on the same screen's .tzx,
#     per byte written;
#  4. a batch of 187 PNGs of 256 x 192 with one job, per picture, against the
#     conversion benchmark, and the batch with one job per core;
#  5. a 64-megapixel PNG to a .scr against vipsthumbnail, with the peak
#     memory of each.
# Usage: bench/cli/run.sh [BUILD_DIR] (default: build). CONVERTER picks
# another converter (say an older build's, for before-and-after figures),
# RUNS the number of timed runs (20). Needs hyperfine, ImageMagick,
# libjpeg-turbo-progs, libvips-tools and fuse-emulator-utils.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
converter=${CONVERTER:-$build/bin/tessellon-convert}
bench=$build/bin/conversion_bench
runs=${RUNS:-20}
work=${BENCH_DIR:-$build/bench-cli}
# The real ImageMagick, not a wrapper earlier in PATH.
magick=${MAGICK:-/usr/bin/convert}

for tool in "$converter" "$magick" hyperfine djpeg vipsthumbnail tape2wav /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"

# Inputs, made once.
[[ -f small.png ]] || cp "$root/resources/samples/sample13.png" small.png
if [[ ! -f big.jpg ]]; then
  echo "making big.jpg (6000 x 4000, from sample 13 with noise)..."
  "$magick" "$root/resources/samples/sample13.png" -resize '6000x4000!' -attenuate 0.3 +noise Gaussian \
    -quality 90 big.jpg
fi
if [[ ! -f huge.png ]]; then
  echo "making huge.png (9800 x 6530, 64 megapixels)..."
  "$magick" "$root/resources/samples/sample05.png" -resize '9800x6530!' -attenuate 0.2 +noise Gaussian huge.png
fi
if [[ ! -d frames ]]; then
  mkdir -p frames
  n=0
  for ((i = 0; n < 187; i++)); do
    for sample in "$root"/resources/samples/sample*.png; do
      ((n < 187)) || break
      cp "$sample" "frames/frame$(printf %03d $n).png"
      n=$((n + 1))
    done
  done
fi
"$converter" --force small.png small.tzx
frames=(frames/*.png)

mean_ms() {  # command...: mean wall time in ms of $runs runs after two warm-ups
  hyperfine -N --warmup 2 --runs "$runs" --export-json timing.json "$*" >/dev/null 2>&1
  python3 -c 'import json; print("%.2f" % (json.load(open("timing.json"))["results"][0]["mean"] * 1000))'
}
peak_mb() {  # command...: peak resident memory in MB of one run
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.0f", $1 / 1024}'
}
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
row() { printf '%-52s %10s %s\n' "$1" "$2" "${3:-}"; }

echo "converter: $converter"
echo "cores: $(nproc)   runs: $runs"
echo

echo "== 1. 256 x 192 PNG, whole process"
version=$(mean_ms "$converter" --version)
ours=$(mean_ms "$converter" --force small.png small.scr)
magick_ppm=$(mean_ms "$magick" small.png small.ppm)
row "tessellon-convert --version" "$version ms"
row "tessellon-convert small.png small.scr" "$ours ms" "($(ratio "$ours" "$magick_ppm") x ImageMagick)"
row "ImageMagick convert small.png small.ppm" "$magick_ppm ms"

echo
echo "== 2. 24-megapixel JPEG"
ours=$(mean_ms "$converter" --force big.jpg big.scr)
djpeg=$(mean_ms djpeg -scale 1/8 -outfile big8.ppm big.jpg)
vips=$(mean_ms vipsthumbnail big.jpg --size 256x192 --smartcrop centre -o vips-big.png)
row "tessellon-convert big.jpg big.scr" "$ours ms" \
  "($(ratio "$ours" "$djpeg") x djpeg, $(ratio "$ours" "$vips") x vipsthumbnail)"
row "djpeg -scale 1/8" "$djpeg ms"
row "vipsthumbnail --size 256x192" "$vips ms"

echo
echo "== 3. 256 x 192 PNG to 96 kHz tape audio, per byte written"
ours=$(mean_ms "$converter" --force small.png small.wav)
tape=$(mean_ms tape2wav -r 96000 small.tzx tape2wav.wav)
ours_bytes=$(stat -c %s small.wav)
tape_bytes=$(stat -c %s tape2wav.wav)
ours_per=$(python3 -c "print('%.3f' % ($ours * 1e6 / $ours_bytes))")
tape_per=$(python3 -c "print('%.3f' % ($tape * 1e6 / $tape_bytes))")
row "tessellon-convert small.png small.wav" "$ours ms" "($ours_bytes bytes, $ours_per ns a byte)"
row "tape2wav -r 96000 small.tzx" "$tape ms" "($tape_bytes bytes, $tape_per ns a byte)"
row "per byte, ours / tape2wav" "$(ratio "$ours_per" "$tape_per")"

echo
echo "== 4. Batch of ${#frames[@]} PNGs of 256 x 192"
one=$(mean_ms "$converter" --force -q -j 1 --out-dir batch --format scr "${frames[@]}")
all=$(mean_ms "$converter" --force -q -j "$(nproc)" --out-dir batch --format scr "${frames[@]}")
per_one=$(python3 -c "print('%.2f' % ($one / ${#frames[@]}))")
per_all=$(python3 -c "print('%.2f' % ($all / ${#frames[@]}))")
if [[ -x $bench ]]; then
  conversion=$("$bench" --benchmark_filter='WholeConversion' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys
means = [b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "mean"]
print("%.2f" % (sum(means) / len(means)))')
else
  conversion=""
fi
row "one job, per picture" "$per_one ms" \
  "${conversion:+($(ratio "$per_one" "$conversion") x the conversion benchmark)}"
row "$(nproc) jobs, per picture" "$per_all ms" "($(ratio "$per_one" "$per_all") x faster than one job)"
[[ -n $conversion ]] && row "conversion benchmark, mean of both samples" "$conversion ms"

echo
echo "== 5. 64-megapixel PNG (9800 x 6530)"
ours=$(mean_ms "$converter" --force huge.png huge.scr)
vips=$(mean_ms vipsthumbnail huge.png --size 256x192 --smartcrop centre -o vips-huge.png)
ours_mb=$(peak_mb "$converter" --force huge.png huge.scr)
vips_mb=$(peak_mb vipsthumbnail huge.png --size 256x192 --smartcrop centre -o vips-huge.png)
row "tessellon-convert huge.png huge.scr" "$ours ms" "(peak $ours_mb MB; $(ratio "$ours" "$vips") x vipsthumbnail)"
row "vipsthumbnail --size 256x192" "$vips ms" "(peak $vips_mb MB)"

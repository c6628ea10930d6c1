#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers on) in build-fuzz and runs each for a bounded time, seeded with
# its committed corpus in fuzz/corpus/<target>. A crash, a failed check, a
# leak, an input slower than the timeout or a run on memory fails the script;
# the input that did it is saved in build-fuzz/artifacts (see fuzz/README.md).
#   scripts/fuzz.sh              about 20 s per target
#   FUZZ_SECONDS=600 scripts/fuzz.sh
#   FUZZ_SEED=1 scripts/fuzz.sh    the same mutations as a run that printed "Seed: 1"
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-20}
build=build-fuzz
targets=(picture_file_fuzzer picture_scale_fuzzer png_rows_fuzzer tape_fuzzer)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DTESSELLON_FUZZ=ON -DTESSELLON_SANITIZE=ON -DTESSELLON_GUI=ON \
  -DTESSELLON_TESTS=OFF -DTESSELLON_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# New inputs go to a scratch copy of the corpus, never into the tree; in
# memory where there is a tmpfs, as every input becomes files.
base=${TMPDIR:-/tmp}
if [[ -d /dev/shm && -w /dev/shm ]]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/tessellon-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
artifacts=$build/artifacts
mkdir -p "$artifacts"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

passed=0
failed=0
for target in "${targets[@]}"; do
  name=${target%_fuzzer}
  corpus=$scratch/$name
  mkdir -p "$corpus" "$scratch/tmp-$name"
  cp fuzz/corpus/"$name"/* "$corpus"/
  log=$build/$target.log
  if TMPDIR=$scratch/tmp-$name "$build/bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 \
      ${FUZZ_SEED:+-seed=$FUZZ_SEED} -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    echo "$target: $runs runs in ${seconds} s, peak ${peak} MB, corpus $(ls "$corpus" | wc -l) inputs"
    passed=$((passed + 1))
  else
    echo "$target FAILED ($(grep -m1 -o 'Seed: [0-9]*' "$log" || true)); the end of $log:"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))

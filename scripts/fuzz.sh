#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays their seed corpus and fuzzes
# each for at most the given number of seconds in all (default 60).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
bash "$root/scripts/install-deps.sh"

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DTESMAR_BUILD_FUZZ=ON -DTESMAR_BUILD_TESTS=OFF -DTESMAR_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_targets

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }
per=$((seconds / ${#targets[@]}))
for t in "${targets[@]}"; do
    [ -f "$t" ] && [ -x "$t" ] || continue
    name="$(basename "$t")"
    corpus="$root/fuzz/corpus/${name#fuzz_}"
    work="$(mktemp -d)"
    echo "== $name: replaying $corpus, then fuzzing ${per}s"
    "$t" -runs=0 "$corpus"
    "$t" -max_total_time="$per" -rss_limit_mb=2048 -timeout=10 "$work" "$corpus"
    rm -rf "$work"
done

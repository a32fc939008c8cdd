#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; each reports its figure next
# to a baseline measured in the same run (see the counters named *_ratio).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESMAR_BUILD_TESTS=OFF -DTESMAR_BUILD_BENCH=ON
cmake --build "$build"
find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort | while read -r b; do
    echo "== $(basename "$b")"
    "$b" "$@"
done
echo "== heic_bench.sh"
bash "$root/bench/photo/heic_bench.sh" "$build/bench"

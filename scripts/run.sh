#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# The catalog and its photos live in ~/.local/share/tesmar/ (a sample is copied there on the first start),
# out of reach of a clean build; a catalog already beside the built program (build/bin/tesmar.xml) stays in use.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMAR_BUILD_TESTS=OFF -DTESMAR_BUILD_BENCH=OFF
cmake --build "$build" --target tesmar

exec "$build/bin/tesmar" "$@"

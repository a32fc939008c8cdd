#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from its own folder
# (a sample catalog is placed beside it when there is none; an existing one is never touched).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMAR_BUILD_TESTS=OFF -DTESMAR_BUILD_BENCH=OFF
cmake --build "$build" --target tesmar

bin="$build/bin"
cd "$bin"   # the buttons' sounds are looked up relative to the current folder
exec "$bin/tesmar" "$@"

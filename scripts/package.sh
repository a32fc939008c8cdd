#!/usr/bin/env bash
# Installs what is missing, builds the program optimised and makes its Debian package in build-package/
# (tesmar_<version>-1_<arch>.deb). Install it with: apt-get install ./build-package/tesmar_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"

build="$root/build-package"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTESMAR_BUILD_TESTS=OFF -DTESMAR_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build "$build"
rm -f "$build"/tesmar_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/tesmar_*.deb

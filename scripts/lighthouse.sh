#!/usr/bin/env bash
# Measures the web site of a 300-vehicle catalog as a buyer's phone would see it: Lighthouse 12.2.3 (mobile
# setting) on the index and a vehicle page, and axe-core's accessibility rules. Slow, so not part of the tests:
# run it once per change of the site's pages.
#   bash scripts/lighthouse.sh [TESMAR_EXECUTABLE]   (default: build-test/bin/tesmar)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tesmar="$(realpath "${1:-build-test/bin/tesmar}")"
tools="${XDG_CACHE_HOME:-$HOME/.cache}/tesmar-lighthouse"
mkdir -p "$tools"
if [ ! -x "$tools/node_modules/.bin/lighthouse" ] || [ ! -f "$tools/node_modules/axe-core/axe.min.js" ]; then
    npm install --prefix "$tools" --no-audit --no-fund --save-exact lighthouse@12.2.3 axe-core@4.10.2
fi
exec /usr/bin/python3 scripts/lighthouse_site.py "$tesmar" "$tools"

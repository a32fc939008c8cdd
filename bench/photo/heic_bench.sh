#!/usr/bin/env bash
# A 12-megapixel HEIC attached by the program (photo_attach) against libheif's own heif-convert of the
# same file to PNG, both as whole processes, in one run; prints the ratio of the best of several runs.
#   heic_bench.sh <folder holding photo_attach> [runs]
set -euo pipefail
bin="${1:?folder holding photo_attach}"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bin/photo_attach" --make-png "$work/photo.png" 4000 3000
heif-enc -q 80 "$work/photo.png" -o "$work/IMG_0042.HEIC" >/dev/null

best() { # the fastest of $runs runs of the command, in seconds
    local best="" start end t
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
        if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
    done
    echo "$best"
}

convert_s=$(best heif-convert "$work/IMG_0042.HEIC" "$work/out.png")
attach_s=$(best "$bin/photo_attach" "$work/IMG_0042.HEIC" "$work/jpg")
echo "heif-convert to PNG: ${convert_s}s; attach: ${attach_s}s"
awk -v a="$attach_s" -v c="$convert_s" 'BEGIN { printf "ratio Heic/Attach : Heic/heif-convert = %.3f\n", a / c }'

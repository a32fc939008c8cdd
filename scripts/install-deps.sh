#!/usr/bin/env bash
# Installs, through apt-get, whatever build, test and run dependency is missing.
# Safe to run repeatedly: it only calls apt-get when a package is absent.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-multimedia-dev qt6-translations-l10n libxcb1-dev
    libxml2-dev libcurl4-openssl-dev libssh-dev libturbojpeg0-dev libjpeg62-turbo-dev libicu-dev qtkeychain-qt6-dev
    libpq-dev postgresql
    libheif-dev libheif-examples qt6-image-formats-plugins
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    python3 python3-pyftpdlib python3-openssl openssl ca-certificates curl lftp openssh-server openssh-client
    fonts-liberation2 xvfb xauth poppler-utils libimage-exiftool-perl
    chromium chromium-driver python3-selenium
    dpkg-dev file desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}; run as root or install them with apt-get." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

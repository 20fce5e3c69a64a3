#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need; does nothing when all are there.
set -euo pipefail
pkgs=(cmake ninja-build g++ qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libgtest-dev libgmock-dev
      xvfb xauth fonts-liberation fonts-crosextra-carlito
      libgsf-1-dev libcurl4-openssl-dev libfreexl-dev qtkeychain-qt6-dev poppler-utils unrtf python3-aiosmtpd)
# The report tests' readers of the Excel and HTML exports.
pkgs+=(python3-xlrd python3-html5lib libreoffice-calc-nogui)
# The fuzz targets: clang and its libFuzzer runtime.
pkgs+=(clang libclang-rt-14-dev)
# The format check of the sources.
pkgs+=(clang-format)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    # Through env: sudo does not pass the caller's environment on.
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

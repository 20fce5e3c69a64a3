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
# The package check: the package build, its validators, and udevadm for the device rule.
pkgs+=(dpkg-dev binutils lintian desktop-file-utils appstream udev)
bash "$(dirname "$0")/apt-install.sh" "${pkgs[@]}"

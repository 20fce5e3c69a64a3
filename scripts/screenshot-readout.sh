#!/usr/bin/env bash
# Renders VarnisRM after ten simulated readings on a virtual X display into docs/readout.png (or FILE, after
# READINGS readings, the grid scrolled to its end with "end"): screenshot-readout.sh [FILE [READINGS [end]]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
build="$root/build-run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNIS_BUILD_TESTS=OFF -DVARNIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target varnisrm-screenshot
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/bin/varnisrm-screenshot" "${1:-$root/docs/readout.png}" "${@:2}"

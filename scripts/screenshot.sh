#!/usr/bin/env bash
# Renders the main window after a simulated measurement, and the history window after twenty more (enough
# for the grid to scroll), on a virtual X display into docs/main-window.png and docs/history.png, or into the
# two files named; further arguments go to the tool (--heat-sink, --about FILE.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
build="$root/build-run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNIS_BUILD_TESTS=OFF -DVARNIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target varnis2-screenshot
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/bin/varnis2-screenshot" "${1:-$root/docs/main-window.png}" "${2:-$root/docs/history.png}" "${@:3}"

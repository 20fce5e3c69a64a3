#!/usr/bin/env bash
# Renders the message both programs show for an instrument port this user may not open (a simulated
# instrument whose terminal belongs to another user, mode 0600) on a virtual X display into
# docs/permission-varnis2.png and docs/permission-varnisrm.png. Run as root: it hands the terminal to
# another user and gives up its own right to open it anyway.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
build="$root/build-run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNIS_BUILD_TESTS=OFF -DVARNIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target varnis2-permission-screenshot varnisrm-permission-screenshot
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
for program in varnis2 varnisrm; do
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build/bin/$program-permission-screenshot" "$root/docs/permission-$program.png"
done

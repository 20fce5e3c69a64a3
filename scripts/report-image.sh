#!/usr/bin/env bash
# Writes the report of a sample history as PDF and renders its first page into docs/report.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
build="$root/build-run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNIS_BUILD_TESTS=OFF -DVARNIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target varnis-report-sample
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work"
QT_QPA_PLATFORM=offscreen "$build/bin/varnis-report-sample" "$work/report.pdf"
pdftoppm -png -r 110 -f 1 -l 1 -singlefile "$work/report.pdf" "$work/page"
cp "$work/page.png" "${1:-$root/docs/report.png}"

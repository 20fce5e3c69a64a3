#!/usr/bin/env bash
# Installs what is missing, checks the source format, builds with AddressSanitizer (its leak check on) and
# UBSan and runs the whole test suite, then the same suite under ThreadSanitizer, then the Debian package's
# check, then every fuzz target for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"

# The sources keep the checked-in .clang-format style.
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNIS_SANITIZE=ON -DVARNIS_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
cd "$build"
# Each test's time limit is a bound against a test that hangs, never a speed figure: the suite waits for
# conditions, and a loaded or 2-core host only makes it slower.
ctest --output-on-failure -j "$(nproc)" --timeout 600

# The same suite under ThreadSanitizer, in a tree of its own: a report in project code fails its test
# (tests/tsan.supp names only Qt's own internals). A unity build keeps this second tree quick to make (the
# tree above still compiles every file on its own); a target whose files clash when joined can leave it
# with set_target_properties(<target> PROPERTIES UNITY_BUILD OFF).
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNIS_TSAN=ON -DVARNIS_BUILD_BENCH=OFF \
    -DCMAKE_UNITY_BUILD=ON
cmake --build "$tsan" -j "$(nproc)"
(cd "$tsan" && ctest --output-on-failure -j "$(nproc)" --timeout 1200)

# The Debian package, built from the checkout in a tree of its own, checked, installed, run as an ordinary
# user and removed again (scripts/package-check.sh).
bash "$root/scripts/package-check.sh"

# Every fuzz target for a bounded time ($VARNIS_FUZZ_SECONDS, default 20 s each).
bash "$root/scripts/fuzz.sh"

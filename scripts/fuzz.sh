#!/usr/bin/env bash
# Builds the fuzz targets (clang: libFuzzer, AddressSanitizer, UBSan) and runs each one for a bounded time,
# several at once. Fails on any crash, leak, sanitizer report, hang or broken round trip; the input that did
# it is kept in build-fuzz/artifacts/ (replay: build-fuzz/fuzz/fuzz_<target> <file>).
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Seconds default to $VARNIS_FUZZ_SECONDS or 20; targets to all of fuzz/corpus/. Parallel runs: $VARNIS_FUZZ_JOBS
# or the number of processors. New inputs found go to a temporary folder; the committed seeds stay as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${VARNIS_FUZZ_SECONDS:-20}}
[[ $# -gt 0 ]] && shift
jobs=${VARNIS_FUZZ_JOBS:-$(nproc)}
build="$root/build-fuzz"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for dir in "$root"/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DVARNIS_FUZZ=ON -DVARNIS_BUILD_TESTS=OFF -DVARNIS_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1

# The longest input of each target: long enough to pass the limits of what it feeds, so that the code
# beyond them is reached. History files: a line of 16 383 characters or more, or of more than 120 fields,
# is refused; three such lines (a header and two rows beyond the limit) fit. The instrument line: the
# port reads and dispatches in blocks of 4 096 bytes, so several blocks fit. INI files: several lines
# longer than the 2 048 characters a private-profile value holds fit. The others: 4 096 bytes.
max_len() {
    case $1 in
        history_csv) echo 49152 ;;
        link_replies) echo 16384 ;;
        ini_document | ini_file) echo 8192 ;;
        *) echo 4096 ;;
    esac
}

run() {
    local target=$1
    mkdir -p "$work/$target"
    set +e
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 \
        -max_len="$(max_len "$target")" \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
        "$work/$target" "$root/fuzz/corpus/$target" >"$work/$target.log" 2>&1
    echo $? >"$work/$target.rc"
}

running=0
for target in "${targets[@]}"; do
    if [[ ! -d "$root/fuzz/corpus/$target" ]]; then
        echo "fuzz: no seed corpus fuzz/corpus/$target" >&2
        exit 2
    fi
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    run "$target" &
    running=$((running + 1))
done
wait

failed=0
for target in "${targets[@]}"; do
    rc=$(cat "$work/$target.rc" 2>/dev/null || echo 1)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -1)
    if [[ $rc -eq 0 ]] && ! grep -qE '^(==[0-9]+==ERROR|SUMMARY: )|runtime error:' "$work/$target.log"; then
        echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, no finding"
    else
        failed=1
        echo "fuzz_$target: FAILED (exit $rc); the log ends:"
        tail -n 40 "$work/$target.log"
    fi
done
exit $failed

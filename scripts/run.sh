#!/usr/bin/env bash
# Installs what is missing, builds Varnis2 (Release) and starts it: against the simulated instrument when
# no USB serial instrument is attached, otherwise directly. Can be run again at any time.
# `run.sh VarnisRM` starts the resistance readout program in the same way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=Varnis2
if [[ "${1:-}" == "VarnisRM" || "${1:-}" == "Varnis2" ]]; then
    program=$1
    shift
fi
bash "$root/scripts/deps.sh"
build="$root/build-run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNIS_BUILD_TESTS=OFF -DVARNIS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "$program" varnis-sim

# Without install.log both programs keep their data in "Varnis" in the user's documents folder: the
# XDG_DOCUMENTS_DIR of user-dirs.dirs when it names an absolute folder, else ~/Documents.
user_data_folder() {
    local dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs" documents=""
    if [ -r "$dirs" ]; then
        documents=$(sed -n 's/^XDG_DOCUMENTS_DIR=//p' "$dirs" | tail -n 1)
        documents=${documents#\"}
        documents=${documents%\"}
        case "$documents" in
            \$HOME*) documents="$HOME${documents#\$HOME}" ;;
        esac
    fi
    case "$documents" in
        /*) ;;
        *) documents="$HOME/Documents" ;;
    esac
    printf '%s/Varnis' "${documents%/}"
}

# Moves a file or folder of the data to the same name in the data folder, never over anything there: a
# folder that is there already gets what it lacks, entry by entry; whatever cannot go stays and is named.
move_data() {
    local from=$1 to=$2 entry
    if [ ! -e "$to" ] && [ ! -L "$to" ]; then
        if mkdir -p "$(dirname "$to")" && mv -n "$from" "$to" && [ ! -e "$from" ]; then
            echo "Moved $from to $to"
        else
            echo "Could not move $from to $to; it stays where it is"
        fi
    elif [ -d "$from" ] && [ ! -L "$from" ] && [ -d "$to" ]; then
        for entry in "$from"/* "$from"/.[!.]* "$from"/..?*; do
            if [ -e "$entry" ] || [ -L "$entry" ]; then
                move_data "$entry" "$to/${entry##*/}"
            fi
        done
        rmdir "$from" 2>/dev/null || true
    else
        echo "Left $from where it is: $to exists already"
    fi
}

# Earlier versions kept the data beside the program, in the build folder, where `rm -rf build-run` or
# `git clean -xfd` would delete it: it moves to the data folder (unless an install.log names another).
if [ ! -e "$build/bin/install.log" ]; then
    data=$(user_data_folder)
    for name in Varnis2.INI VarnisRM.INI History base; do
        if [ -e "$build/bin/$name" ] || [ -L "$build/bin/$name" ]; then
            move_data "$build/bin/$name" "$data/$name"
        fi
    done
fi

# Temporary folders made here are removed when the script ends, however it ends.
runtime=""
fixture=""
sim=""
cleanup() {
    if [ -n "$sim" ]; then
        kill "$sim" 2>/dev/null || true
        wait "$sim" 2>/dev/null || true
    fi
    rm -rf ${fixture:+"$fixture"} ${runtime:+"$runtime"}
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime=$(mktemp -d)
    export XDG_RUNTIME_DIR=$runtime
fi

if compgen -G "/sys/bus/usb-serial/devices/ttyUSB*" >/dev/null; then
    "$build/bin/$program" "$@"
    exit
fi

# No instrument: a simulated one on a pseudo-terminal, named as an FTDI device in a fixture tree.
fixture=$(mktemp -d)
simout="$fixture/sim.out"
"$build/bin/varnis-sim" --fixture "$fixture" --realtime --tau 1.5 --noise 0.01 >"$simout" &
sim=$!
for _ in $(seq 100); do
    grep -q '^VARNIS_SYS_DIR=' "$simout" 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || { echo "the simulated instrument did not start" >&2; exit 1; }
    sleep 0.1
done
export "$(grep '^VARNIS_DEV_DIR=' "$simout")"
export "$(grep '^VARNIS_SYS_DIR=' "$simout")"
echo "Simulated instrument on $(head -n 1 "$simout")"
"$build/bin/$program" "$@"

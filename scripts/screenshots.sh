#!/bin/sh
# Pictures of every page and window of kestrova with live data from two virtual controllers,
# without a display: DIR/NN-name.png at 100 % and DIR/scale-200/NN-name.png at 200 %.
#
#   ./scripts/screenshots.sh [DIR]     (default: build/screenshots)
set -eu
cd "$(dirname "$0")/.."
target=${1:-build/screenshots}
case "$target" in
/*) ;;
*) target="$(pwd)/$target" ;;
esac

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestrova kestrova-sim kestrova-cli

. ./scripts/sim-session.sh
workdir=""
cleanup() {
    stop_sim
    if [ -n "$workdir" ]; then rm -rf "$workdir"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh simulator for each scale, so both sets show the same story.
pictures() {
    scale=$1
    out=$2
    workdir=$(new_workdir)
    start_sim "$workdir"
    # Motor 1 of controller 1 turning, so the pages have something to show. This script only
    # ever talks to its own simulator.
    ./build/src/cli/kestrova-cli --port "$sim_link" set _command 1 1 >/dev/null
    ./build/src/cli/kestrova-cli --port "$sim_link" set _velocity_command 1 1200 >/dev/null
    mkdir -p "$out"
    # --demo-motion runs a ramp script on motor 1: safe here, as this is our own simulator.
    QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale ./build/src/gui/kestrova --screenshots "$out" \
        --demo-motion
    stop_sim
    rm -rf "$workdir"
    workdir=""
}

pictures 1 "$target"
pictures 2 "$target/scale-200"
echo "Pictures in $target and $target/scale-200"

#!/bin/sh
# Builds the virtual controller and the command-line tool, starts a virtual controller on a
# temporary link and drives its first motor for a moment.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestrova-sim kestrova-cli

workdir=$(mktemp -d)
link="$workdir/kestrova-demo"
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

./build/sim/kestrova-sim --link "$link" --controller 1:102 >"$workdir/ready" &
sim_pid=$!
tries=0
until grep -q '^ready ' "$workdir/ready" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 50 ]; then
        echo "kestrova-sim did not start" >&2
        exit 1
    fi
    sleep 0.1
done
echo "kestrova-sim: $(cat "$workdir/ready") (linked as $link)"

cli() {
    echo "\$ kestrova-cli --port $link $*"
    ./build/src/cli/kestrova-cli --port "$link" "$@"
}

cli info
# _command (101) takes the motor commands: 1 power on, 6 slowdown stop, 0 power off.
cli set _command 1 1
cli set _velocity_command 1 1500
for second in 1 2 3; do
    sleep 1
    echo "after ${second} s:"
    cli get _velocity 1
    cli get _position 1
    cli get _current 1
done
cli get _status 1
cli set _command 1 6
sleep 1
cli get _velocity 1
cli set _command 1 0

#!/bin/sh
# The desktop program on two virtual controllers: builds kestrova and kestrova-sim, starts the
# simulator on a temporary link, points the program's scan at it and opens the window. Press
# "Scan Devices" to find both controllers. The simulator stops when the window closes.
#
#   ./scripts/demo.sh          the desktop program (needs a display)
#   ./scripts/demo.sh --cli    a short command-line session instead: drives motor 1 for a moment
set -eu
cd "$(dirname "$0")/.."

mode=gui
case "${1:-}" in
"") ;;
--cli) mode=cli ;;
-h | --help)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
*)
    echo "usage: $0 [--cli]" >&2
    exit 2
    ;;
esac

if [ "$mode" = gui ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MESSAGE'
No display: DISPLAY and WAYLAND_DISPLAY are both unset, so the window has nowhere to open.
Run it on a virtual X server instead (the window is then not visible; Ctrl-C ends it):
    xvfb-run -a ./scripts/demo.sh
or try the command-line session, which needs no display:
    ./scripts/demo.sh --cli
MESSAGE
    exit 1
fi

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$mode" = gui ]; then
    cmake --build build -j "$(nproc)" --target kestrova kestrova-sim
else
    cmake --build build -j "$(nproc)" --target kestrova-sim kestrova-cli
fi

. ./scripts/sim-session.sh
workdir=$(new_workdir)
cleanup() {
    stop_sim
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
start_sim "$workdir"
echo "kestrova-sim: $(cat "$workdir/ready") (linked as $sim_link), controllers 1 and 2"

if [ "$mode" = gui ]; then
    # An image for controller 1's model (Orbis KT-32, product id 102), to try "Firmware Update":
    # the simulator's boot loader takes it on the same link.
    firmware="$workdir/firmware-kt32.bin"
    {
        head -c 256 /dev/zero | tr '\000' '\377'
        printf '!$MAGIC$!\000PID:102\000SWV:1.12\000HWV:1.00\000'
        head -c 65536 /dev/zero | tr '\000' '\377'
    } >"$firmware"
    echo "A firmware image to try \"Firmware Update\" with: $firmware"
    echo "Starting kestrova; press \"Scan Devices\" to find the two controllers."
    ./build/src/gui/kestrova
    exit 0
fi

cli() {
    echo "\$ kestrova-cli --port $sim_link $*"
    ./build/src/cli/kestrova-cli --port "$sim_link" "$@"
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

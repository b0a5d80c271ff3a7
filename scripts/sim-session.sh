# Shared by demo.sh and screenshots.sh (sourced, not run): starts kestrova-sim with two
# controllers on a temporary link and gives kestrova a settings directory whose scan asks only
# that link, at the simulator's speed.
#
#   new_workdir           prints a fresh temporary directory
#   start_sim WORKDIR     sets sim_pid, sim_link and KESTROVA_HOME (exported)
#   stop_sim              ends the simulator started here, by its pid

sim_pid=""
sim_link=""

new_workdir() {
    mktemp -d "${TMPDIR:-/tmp}/kestrova.XXXXXX"
}

start_sim() {
    workdir=$1
    # Short: the link's path is part of every controller's name in the window.
    sim_link="$workdir/zarvo"
    ./build/sim/kestrova-sim --link "$sim_link" --controller 1:102 --controller 2:1301 \
        --state "$workdir/flash.txt" >"$workdir/ready" &
    sim_pid=$!
    tries=0
    until grep -q '^ready ' "$workdir/ready" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 50 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
            echo "kestrova-sim did not start" >&2
            return 1
        fi
        sleep 0.1
    done
    KESTROVA_HOME="$workdir/home"
    export KESTROVA_HOME
    mkdir -p "$KESTROVA_HOME"
    # comBaudrate 4 is 115200, the simulator's speed: one rate to try instead of eight; and
    # only the simulator's link is asked, not every port of the machine.
    printf '[Property]\ncomBaudrate=4\nscanSystemPorts=0\nscanPorts=%s\n' "$sim_link" >"$KESTROVA_HOME/Kestrova.ini"
}

stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}

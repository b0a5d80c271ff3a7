#!/bin/bash
# The bash completion of kestrova-cli as a shell uses it: the script loaded into bash, the
# completion function called with COMP_WORDS and COMP_CWORD as bash sets them.
#
#   completion_test.sh COMPLETION_SCRIPT KESTROVA_CLI
set -u
script=$1
cli=$2
failures=0

# shellcheck source=/dev/null
. "$script"

# complete_words WORD... : completes the last word; prints COMPREPLY, one a line, sorted.
complete_words() {
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _kestrova_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect "WORDS" "WANTED..." ["UNWANTED..."]
expect() {
    local words=$1 wanted=$2 unwanted=${3-}
    local got list
    read -ra list <<<"$words"
    # A trailing blank starts a new, empty word, as on the command line.
    [[ $words == *" " ]] && list+=("")
    got=$(complete_words "${list[@]}")
    for word in $wanted; do
        if ! grep -qxF -- "$word" <<<"$got"; then
            echo "FAIL: '$words' does not offer '$word'; got: $(echo $got)"
            failures=$((failures + 1))
        fi
    done
    for word in $unwanted; do
        if grep -qxF -- "$word" <<<"$got"; then
            echo "FAIL: '$words' offers '$word'"
            failures=$((failures + 1))
        fi
    done
}

# Object names, long and short, straight from "kestrova-cli objects".
expect "get _velocity_c" "_velocity_command" "_velocity _vc scan"
expect "get _vel" "_velocity _velocity_command" "_vc _position"
expect "set _v" "_vc _velocity_command _vendor_id _vid" "_position"
expect "--port /tmp/x --id 2 get _vc" "_vc"
expect "--port = /tmp/x set _bv" "_bv"
expect "--baud = 11" "115200"
expect "monitor _velocity _cur" "_current"
expect "get _vc " "" "_velocity _vc"
expect "get _vc 1 --f" "--float"
# Commands, link options and subcommands.
expect "sc" "scan script" "status set"
expect "--port /tmp/x s" "scan script set status" "get"
expect "--p" "--port" "--baud"
expect "--baud 11" "115200" "9600"
expect "config " "save load"
expect "script d" "download" "build"
expect "flash " "save load defaults"
expect "command 1 power-o" "power-on power-off" "quick-stop"
expect "firmware update x.bin --boot-" "--boot-port --boot-baud --boot-timeout"
expect "scan --" "--port --quiet --from --to --baud"

# Ports from "kestrova-cli ports" (a stand-in that lists adapters this machine lacks), also
# where bash has cut a port at its colons ("tcp" ":" "//HOST" ":" "PORT").
stand_in=$(mktemp -d)
trap 'rm -rf "$stand_in"' EXIT
cat >"$stand_in/kestrova-cli" <<EOF
#!/bin/sh
if [ "\$1" = ports ]; then
    printf '/dev/ttyS0\t-\tttyS0\n'
    printf 'slcan:/dev/ttyACM7\t-\tserial-line CAN adapter (CANable)\n'
    printf 'socketcan:can0\t-\tup, 500 kbit/s\n'
    printf 'tcp://127.0.0.1:4001\t-\tnetwork port from scanPorts\n'
    exit 0
fi
exec "$cli" "\$@"
EOF
chmod +x "$stand_in/kestrova-cli"
real_cli=$cli
cli=$stand_in/kestrova-cli
expect "--port sock" "socketcan:can0" "/dev/ttyS0"
expect "--port socketcan :" "can0" "socketcan:can0 /dev/ttyS0"
expect "--port slcan : /dev/tty" "/dev/ttyACM7 /dev/ttyS0" "slcan:/dev/ttyACM7"
expect "--port tc" "tcp://127.0.0.1:4001"
expect "--port tcp : //127.0.0.1 : 40" "4001"
expect "--port /dev/nu" "/dev/null" "socketcan:can0"
expect "--port = /dev/tty" "/dev/ttyS0" "socketcan:can0"
expect "firmware update x.bin --boot-port slcan : /dev/tty" "/dev/ttyACM7"
# A port cut at its colons is still one word: the command and its arguments come after it.
expect "--port tcp : //127.0.0.1 : 4001 g" "get" "set"
expect "--port socketcan : can0 --can get _vel" "_velocity _velocity_command" "_position"
expect "--port slcan : /dev/ttyACM7 --can config " "save load diff"
cli=$real_cli

# A wrong program name must not leave a stale, empty list behind.
if [ -n "${_kestrova_cli_object_names-}" ] && ! grep -q "_velocity_command" <<<"$_kestrova_cli_object_names"; then
    echo "FAIL: cached object names are wrong"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures completion check(s) failed"
    exit 1
fi
echo "completion: all checks passed"

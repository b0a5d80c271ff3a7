#!/bin/sh
# The Debian package as a user meets it: built, checked by lintian, installed with dpkg -i, used
# from /usr/bin (the version, a virtual controller, the desktop program's pictures with a fresh
# HOME) and removed again. Needs root or sudo, and a machine without kestrova installed.
set -eu
cd "$(dirname "$0")/.."
run_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if dpkg-query -W -f='${Status}' kestrova 2>/dev/null | grep -q "install ok installed"; then
    echo "package check: kestrova is installed already; this check installs and removes its own" >&2
    exit 1
fi

fail() {
    echo "package check: $*" >&2
    exit 1
}

work=""
sim_pid=""
installed=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    if [ -n "$installed" ]; then run_as_root dpkg -P kestrova >/dev/null || true; fi
    if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-package.XXXXXX")
touch "$work/before"
./scripts/package.sh
package=$(find build-package -maxdepth 1 -name 'kestrova_*.deb' -newer "$work/before")
[ "$(echo "$package" | wc -w)" -eq 1 ] || fail "package.sh wrote no single package: $package"
version=$(dpkg-deb -f "$package" Version)
lintian --fail-on error --tag-display-limit 0 "$package"

run_as_root dpkg -i "$package"
installed=yes
# The installed programs, not a build tree's or /usr/local's.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH

answer=$(kestrova-cli --version)
[ "$answer" = "kestrova-cli $version" ] || fail "kestrova-cli --version says '$answer'"
[ "$(command -v kestrova-cli)" = /usr/bin/kestrova-cli ] || fail "kestrova-cli is not in /usr/bin"

kestrova-sim --link "$work/zarvo" >"$work/ready" &
sim_pid=$!
tries=0
until grep -q '^ready ' "$work/ready" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 50 ] && kill -0 "$sim_pid" 2>/dev/null || fail "kestrova-sim did not start"
    sleep 0.1
done
kestrova-cli --port "$work/zarvo" info >"$work/info" || fail "kestrova-cli info: $(cat "$work/info")"
grep -q . "$work/info" || fail "kestrova-cli info printed nothing"
cat "$work/info"

# The Python module from the package, with Debian's interpreter.
/usr/bin/python3 -c 'import sys, kestrova
with kestrova.connect(sys.argv[1]) as controller:
    print("python:", controller.info().model)' "$work/zarvo" || fail "the installed Python module cannot talk to kestrova-sim"

# A fresh HOME: the settings go to ~/.config/kestrova, never next to the installed programs.
home="$work/home"
mkdir -p "$home"
env -i HOME="$home" PATH="$PATH" QT_QPA_PLATFORM=offscreen kestrova --screenshots "$work/pictures" ||
    fail "kestrova --screenshots failed"
ls "$work/pictures"/*.png >/dev/null 2>&1 || fail "kestrova --screenshots wrote no picture"
[ -d "$home/.config/kestrova" ] || fail "no settings directory in $home/.config/kestrova"
for place in /usr/bin /usr/share/kestrova /usr; do
    [ ! -e "$place/Kestrova.ini" ] || fail "a settings file was written to $place"
done

kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
run_as_root dpkg -r kestrova
for file in /usr/bin/kestrova /usr/bin/kestrova-cli /usr/bin/kestrova-sim /usr/share/kestrova/help.html; do
    [ ! -e "$file" ] || fail "$file is still there after dpkg -r"
done
run_as_root dpkg -P kestrova
installed=""
state=$(dpkg-query -W -f='${db:Status-Status}' kestrova 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "kestrova is '$state' after dpkg -P"
echo "package check: $package installs, runs and removes cleanly"

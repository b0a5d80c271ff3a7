#!/bin/sh
# `cmake --install` of a built tree, as a packager or a user does it: the layout of the install
# tree, each installed program answering --version from there, the desktop entry and AppStream
# file passing their validators, manual pages that name every option and command, and DESTDIR.
#
#   install_tree_test.sh BUILD_DIR VERSION DESKTOP_ID
set -u
build=$1
version=$2
id=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install failed"
}

for file in bin/kestrova bin/kestrova-cli bin/kestrova-sim share/kestrova/help.html \
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    "share/icons/hicolor/scalable/apps/$id.svg" \
    share/man/man1/kestrova.1 share/man/man1/kestrova-cli.1 share/man/man1/kestrova-sim.1 \
    share/bash-completion/completions/kestrova-cli lib/udev/rules.d/60-kestrova.rules; do
    [ -s "$prefix/$file" ] || fail "$file is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if [ ! -s "$icon" ]; then
        fail "no ${size} px icon"
    elif command -v identify >/dev/null && [ "$(identify -format '%wx%h' "$icon")" != "${size}x${size}" ]; then
        fail "the ${size} px icon is $(identify -format '%wx%h' "$icon")"
    fi
done
# The "?" button looks for the guide at ../share/kestrova/ from the program.
[ -s "$prefix/bin/../share/kestrova/help.html" ] || fail "help.html is not at bin/../share/kestrova"
[ ! -e "$prefix/bin/help.html" ] || fail "help.html is installed beside the programs"
# Nothing but the three programs in bin/.
extra=$(ls "$prefix/bin" | grep -v -x -e kestrova -e kestrova-cli -e kestrova-sim)
[ -z "$extra" ] || fail "bin/ holds more than the programs: $extra"

for program in kestrova kestrova-cli kestrova-sim; do
    answer=$(env -i PATH=/usr/bin:/bin HOME="$work/home" "$prefix/bin/$program" --version 2>&1)
    [ "$answer" = "$program $version" ] || fail "$program --version says '$answer'"
done
[ ! -e "$work/home" ] || fail "--version wrote into HOME: $(find "$work/home")"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" ||
        fail "appstreamcli validate"
fi
grep -q "^Icon=$id\$" "$prefix/share/applications/$id.desktop" || fail "the desktop entry's icon is not $id"

# Every option of --help and every command is in its manual page.
for program in kestrova kestrova-cli kestrova-sim; do
    page="$prefix/share/man/man1/$program.1"
    for option in $("$prefix/bin/$program" --help | grep -o -e '--[a-z][a-z-]*' | sort -u); do
        escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
        grep -q -e "$escaped" "$page" || fail "$program.1 does not describe $option"
    done
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES; do
        grep -q "^\.SH $section\$" "$page" || fail "$program.1 has no $section section"
    done
    if command -v man >/dev/null; then
        warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$program.1: $warnings"
    fi
done
for command in $("$prefix/bin/kestrova-cli" --help | sed -n '/^commands:/,/^[^ ]/s/^  \([a-z]\+\).*/\1/p' | sort -u); do
    grep -q -e "^\\\\fB$command\\\\fR" -e "^\\.B $command\$" -e "^\\\\fB$command " \
        "$prefix/share/man/man1/kestrova-cli.1" || fail "kestrova-cli.1 does not describe '$command'"
done
for variable in KESTROVA_HOME XDG_CONFIG_HOME; do
    for program in kestrova kestrova-cli; do
        grep -q "^\.B $variable\$" "$prefix/share/man/man1/$program.1" || fail "$program.1 lacks $variable"
    done
done

# DESTDIR: a staging tree for a package built for /usr.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >"$work/stage.log" 2>&1 ||
    fail "cmake --install with DESTDIR failed"
[ -x "$work/stage/usr/bin/kestrova-cli" ] || fail "DESTDIR is not honoured"
[ -s "$work/stage/usr/share/kestrova/help.html" ] || fail "DESTDIR: no help.html"
find "$work/stage" -name 60-kestrova.rules | grep -q . || fail "DESTDIR: no udev rule"

if [ "$failures" -ne 0 ]; then
    echo "$failures install check(s) failed"
    exit 1
fi
echo "install tree: all checks passed"

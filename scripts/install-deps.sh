#!/bin/sh
# Installs what the build, the tests, the package and the demo need from Debian; does nothing
# when all is there.
set -eu
packages="cmake ninja-build g++ pkg-config git libgtest-dev libgmock-dev libbenchmark-dev \
python3-dev pybind11-dev python3-pytest python3-can \
libftdi1-dev libserialport-dev qt6-base-dev xvfb xauth fonts-dejavu-core \
clang clang-format libclang-rt-14-dev locales lrzsz socat ser2net xdotool imagemagick \
dpkg-dev lintian desktop-file-utils appstream man-db"
missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0
run_as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
echo "Installing:$missing"
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
run_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing

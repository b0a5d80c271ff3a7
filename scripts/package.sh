#!/bin/sh
# Builds the Debian package build-package/kestrova_<version>_<arch>.deb from this tree: a Release
# build without tests or benchmarks (compiler warnings are not errors here), installed for /usr
# into a staging tree, with the dependencies dpkg-shlibdeps finds in the programs.
#
#   ./scripts/package.sh
# KESTROVA_MAINTAINER ("Name <address>") names the package's maintainer.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

out=build-package
build=$out/build
stage=$out/stage
mkdir -p "$out"

version=$(sed -n 's/^project(Kestrova VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
maintainer=${KESTROVA_MAINTAINER:-Kestrova developers <kestrova@users.noreply.github.com>}

# Debian's hardening flags, all of them, as a Debian build would use them.
DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_BUILD_MAINT_OPTIONS
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKESTROVA_TESTS=OFF -DKESTROVA_BENCH=OFF -DKESTROVA_WERROR=OFF \
    -DPython3_EXECUTABLE=/usr/bin/python3 -DKESTROVA_PYTHON_INSTALL_DIR=lib/python3/dist-packages \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j "$(nproc)"

rm -rf "$stage"
DESTDIR="$(pwd)/$stage" cmake --install "$build"
# The Python module's extension is a shared object of the package's own, like the programs.
find "$stage/usr" -type d -name __pycache__ -prune -exec rm -rf {} +
extensions=$(find "$(pwd)/$stage/usr/lib" -name '*.so' 2>/dev/null || true)
for program in "$stage"/usr/bin/* $extensions; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
done
gzip -9n "$stage"/usr/share/man/man1/*.1

docs="$stage/usr/share/doc/kestrova"
mkdir -p "$docs"
# The date of the last commit keeps the package the same for the same sources.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)
date=$(date -R -d "@$epoch")
sed "s/@YEAR@/$(date -u -d "@$epoch" +%Y)/" packaging/debian/copyright >"$docs/copyright"
printf 'kestrova (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$version" "$version" "$maintainer" "$date" | gzip -9n >"$docs/changelog.gz"

# dpkg-shlibdeps reads a source package's control file; a minimal one will do.
shlibs="$out/shlibs"
rm -rf "$shlibs"
mkdir -p "$shlibs/debian"
printf 'Source: kestrova\n\nPackage: kestrova\nArchitecture: any\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$(cd .. && pwd)"/stage/usr/bin/* $extensions |
    sed -n 's/^shlibs:Depends=//p')
if [ -n "$extensions" ]; then
    python=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
    depends="$depends, python3 (>= $python), python3 (<< ${python%.*}.$((${python#*.} + 1)))"
fi

mkdir -p "$stage/DEBIAN"
for script in postinst postrm; do
    install -m 0755 "packaging/debian/$script" "$stage/DEBIAN/$script"
done
(cd "$stage" && find usr -type f -printf '%P\n' | LC_ALL=C sort | sed 's|^|usr/|' |
    xargs md5sum) >"$stage/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" packaging/debian/control.in \
    >"$stage/DEBIAN/control"

find "$stage" -type d -exec chmod 0755 {} +
find "$stage/usr" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/bin/*
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

package="$out/kestrova_${version}_${arch}.deb"
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$stage" "$package"
echo "$package"

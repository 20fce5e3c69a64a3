#!/usr/bin/env bash
# Builds the Debian package build-package/varnis_<version>_<arch>.deb of Varnis2 and VarnisRM from the CMake
# install rules: a Release build of its own (no sanitizers, no tests, no benchmarks) with Debian's hardening
# flags, the programs stripped, the dependencies computed from the libraries the programs link. Installs what
# the build needs with apt-get and can be run again at any time; prints the package's path at the end.
# `package.sh DIR` builds in the folder DIR instead of build-package/ (scripts/package-check.sh gives each
# check a folder of its own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/apt-install.sh" cmake ninja-build g++ pkgconf qt6-base-dev qt6-charts-dev libqt6opengl6-dev \
    libgl-dev libgsf-1-dev libcurl4-openssl-dev dpkg-dev binutils

maintainer="The Varnis developers <varnis@users.noreply.c-seed-a9fc05f2.example>"
# Fonts the windows and the report ask for by name (Times New Roman, Arial, Calibri): their metric twins.
fonts="fonts-liberation, fonts-crosextra-carlito"

out=$(realpath -m "${1:-$root/build-package}")
build="$out/cmake"
mkdir -p "$out"
# The tree of the package's files, where dpkg-shlibdeps expects it (debian/<package> beside debian/control).
stage="$out/debian/varnis"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache) # a fresh folder need not compile everything again
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr "${launcher[@]}" \
    -DVARNIS_BUILD_TESTS=OFF -DVARNIS_BUILD_BENCH=OFF -DVARNIS_SANITIZE=OFF -DVARNIS_TSAN=OFF -DVARNIS_FUZZ=OFF \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" -DCMAKE_SKIP_INSTALL_RPATH=ON >/dev/null
cmake --build "$build" --target Varnis2 VarnisRM

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
if ! head -n 1 "$root/packaging/changelog" | grep -q "^varnis ($version) "; then
    echo "packaging/changelog has no entry for version $version at its top" >&2
    exit 1
fi

rm -rf "$out/root" "$out/debian"
DESTDIR="$stage" cmake --install "$build" >/dev/null
doc="$stage/usr/share/doc/varnis"
gzip -9n <"$root/packaging/changelog" >"$doc/changelog.gz"
gzip -9nf "$stage/usr/share/man/man1/Varnis2.1" "$stage/usr/share/man/man1/VarnisRM.1"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/bin/Varnis2" \
    "$stage/usr/bin/VarnisRM"
mkdir -p "$stage/DEBIAN"
# The lab-wide install.log is the administrator's to edit: an upgrade keeps their version (or asks).
echo /etc/varnis/install.log >"$stage/DEBIAN/conffiles"
# A converter plugged in while the package is installed gets the device rule at once, where udev runs (not
# in a container or a chroot); the install never fails over it.
cat >"$stage/DEBIAN/postinst" <<'POSTINST'
#!/bin/sh
set -e
if [ "$1" = configure ] && [ -d /run/udev ] && command -v udevadm >/dev/null 2>&1; then
    udevadm trigger --subsystem-match=tty --action=change || true
fi
exit 0
POSTINST
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/Varnis2" "$stage/usr/bin/VarnisRM" "$stage/DEBIAN/postinst"

# dpkg-shlibdeps names the packages of the libraries the programs link; it reads nothing of debian/control
# but wants one there.
: >"$out/debian/control"
depends=$(cd "$out" && dpkg-shlibdeps -O "debian/varnis/usr/bin/Varnis2" "debian/varnis/usr/bin/VarnisRM" |
    sed -n 's/^shlibs:Depends=//p')

cat >"$stage/DEBIAN/control" <<CONTROL
Package: varnis
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sck --apparent-size "$stage/usr" "$stage/etc" | tail -n 1 | cut -f1)
Depends: $depends, $fonts
Section: science
Priority: optional
Description: measuring station and resistance readout for thermoelectric coolers
 Two desktop programs for the Varnis bench instrument, which tests
 thermoelectric (Peltier) coolers by the transient method over a USB serial
 converter (FTDI).
 .
 Varnis2, the measuring station, computes the figure of merit Z, the time
 constant and the maximum temperature difference, with heat-loss
 corrections from a cooler parameter base, and keeps a history of the
 measurements with printed reports and exports.
 .
 VarnisRM, the resistance readout, shows the cooler's resistance reduced to
 a reference temperature and keeps the readings in a history grid.
 .
 A device rule gives the user logged in at the seat access to the FTDI
 converters.
CONTROL
(cd "$stage" && find usr -type f -printf '%P\0' | sort -z | sed -z 's|^|usr/|' | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

rm -f "$out"/varnis_*.deb
deb="$out/varnis_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"

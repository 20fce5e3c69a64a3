#!/usr/bin/env bash
# The package check: builds the Debian package from the checkout (scripts/package.sh), checks its file list,
# its desktop entries and metainfo with their validators and the whole package with lintian (no errors),
# installs it, runs both programs' --version as an ordinary user without a display, checks that udev reads
# the device rule without an error, and removes the package again, however the check ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/apt-install.sh" dpkg-dev lintian desktop-file-utils appstream udev
bash "$root/scripts/package.sh"
deb=$(echo "$root"/build-package/varnis_*.deb) # the one package.sh has just made
version=$(dpkg-deb -f "$deb" Version)
echo "== package check of $deb"

fail() {
    echo "package check: $*" >&2
    exit 1
}

# The files, all of them and nothing else (no simulator, no tests, no libraries of the build).
expected=(/usr/bin/Varnis2 /usr/bin/VarnisRM /usr/lib/udev/rules.d/60-varnis.rules
          /usr/share/doc/varnis/copyright /usr/share/doc/varnis/changelog.gz)
for id in org.varnis.Varnis2 org.varnis.VarnisRM; do
    expected+=(/usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml
               /usr/share/icons/hicolor/scalable/apps/$id.svg)
    for size in 16 22 24 32 48 64 128 256; do
        expected+=(/usr/share/icons/hicolor/${size}x${size}/apps/$id.png)
    done
done
expected+=(/usr/share/man/man1/Varnis2.1.gz /usr/share/man/man1/VarnisRM.1.gz)
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' <<<"$listing" | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$want" ]; then
    diff <(echo "$want") <(echo "$actual") >&2 || true
    fail "the package's files differ from the list above (<: missing, >: not expected)"
fi
for program in Varnis2 VarnisRM; do
    grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$listing" || fail "$program is not root's, mode 0755"
done

tree=$(mktemp -d)
user=varnis-ci
installed=""
cleanup() {
    rm -rf "$tree"
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq varnis >/dev/null
    fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
# The metainfo's launchables name desktop entries of the package.
appstreamcli validate-tree --no-net "$tree"
lintian --fail-on error "$deb"

if dpkg-query -W -f='${Status}' varnis 2>/dev/null | grep -q 'install ok installed'; then
    fail "a varnis package is installed already; remove it first (apt-get remove varnis)"
fi
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
id "$user" >/dev/null 2>&1 || useradd -m "$user"
for program in Varnis2 VarnisRM; do
    # An ordinary user's shell without a graphical session.
    out=$(cd / && runuser -u "$user" -- env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        PATH=/usr/local/bin:/usr/bin:/bin "$program" --version) || fail "$program --version ended with status $?"
    [ "$out" = "$program $version" ] || fail "$program --version printed '$out', not '$program $version'"
    echo "$program --version as $user: $out"
done

# udev reads the installed rule without an error (udevadm test only simulates an event; a container without
# a tty device in /sys cannot run it).
if [ -e /sys/class/tty/tty0 ]; then
    report=$(udevadm test --action=add /sys/class/tty/tty0 2>&1 || true)
    grep -q 'Reading rules file: /usr/lib/udev/rules.d/60-varnis.rules' <<<"$report" ||
        fail "udev did not read /usr/lib/udev/rules.d/60-varnis.rules"
    if grep '60-varnis.rules:[0-9]' <<<"$report"; then
        fail "udev reports the lines above of the device rule"
    fi
    echo "udev reads the device rule without an error"
else
    echo "no /sys/class/tty/tty0: the device rule's syntax was not checked by udev"
fi
echo "== package check passed"

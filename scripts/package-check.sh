#!/usr/bin/env bash
# The package check: builds the Debian package from the checkout (scripts/package.sh) in a folder of its
# own, checks its file list, its desktop entries and metainfo with their validators and the whole package
# with lintian (no errors), installs it, checks that /etc/varnis/install.log is a conffile that keeps the
# administrator's setting, runs both programs' --version and --help as ordinary users without a display,
# checks that a folder shared by a group (root:<group> 2775) is usable by a second user after a first one
# has started a program in it, checks that udev reads the device rule without an error, and removes the
# package, the users and the group it made and its folder again, however the check ends. Checks on one
# machine install one at a time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/apt-install.sh" dpkg-dev lintian desktop-file-utils appstream udev procps

fail() {
    echo "package check: $*" >&2
    exit 1
}

# Everything of this run: the package's build, the extracted tree, the users' homes and the shared folder.
work=$(mktemp -d /tmp/varnis-package-check.XXXXXX)
# Users and a group of this run only, so that two runs never share or remove each other's.
group=varnislab$$
users=(varnisci$$a varnisci$$b)
made_users=()
made_group=""
installed=""
cleanup() {
    local user
    for user in "${made_users[@]}"; do
        pkill -KILL -u "$user" 2>/dev/null || true # only this run's users
        userdel -r "$user" >/dev/null 2>&1 || userdel "$user" >/dev/null 2>&1 || true
    done
    if [ -n "$made_group" ]; then
        groupdel "$group" >/dev/null 2>&1 || true
    fi
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq varnis >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

bash "$root/scripts/package.sh" "$work/package"
deb=$(echo "$work"/package/varnis_*.deb) # the one package.sh has just made
version=$(dpkg-deb -f "$deb" Version)
echo "== package check of $deb"

# The files, all of them and nothing else (no simulator, no tests, no libraries of the build).
expected=(/etc/varnis/install.log /usr/bin/Varnis2 /usr/bin/VarnisRM /usr/lib/udev/rules.d/60-varnis.rules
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

[ "$(dpkg-deb -f "$deb" Package)" = varnis ] || fail "the package is not named varnis"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/varnis/install.log ] ||
    fail "the package's conffiles are not exactly /etc/varnis/install.log"
tree="$work/tree"
mkdir "$tree"
dpkg-deb -x "$deb" "$tree"
grep -qx 'AppDataPath=' "$tree/etc/varnis/install.log" || fail "install.log ships a data folder"
desktop-file-validate "$tree"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
# The metainfo's launchables name desktop entries of the package.
appstreamcli validate-tree --no-net "$tree"
lintian --fail-on error "$deb"

# The package is installed machine-wide: a second check on this machine waits here until the first has
# removed it again (the lock goes with this shell, after the cleanup), rather than finding it installed.
exec {lock}>/run/lock/varnis-package-check.lock
if ! flock -n "$lock"; then
    echo "waiting for another package check on this machine to end"
    flock "$lock"
fi
if dpkg-query -W -f='${Status}' varnis 2>/dev/null | grep -q 'install ok installed'; then
    fail "a varnis package is installed already; remove it first (apt-get remove varnis)"
fi
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null

# Two operators in one group, and the shared folder as the administrator makes it.
groupadd "$group"
made_group=yes
chmod 0755 "$work" # the users reach their homes and the shared folder below it
for user in "${users[@]}"; do
    useradd -m -d "$work/home-$user" -G "$group" "$user"
    made_users+=("$user")
done
shared="$work/shared"
mkdir "$shared"
chown "root:$group" "$shared"
chmod 2775 "$shared"

# Runs a command as an ordinary user in a shell without a graphical session, with Debian's umask.
as_user() {
    local user=$1
    shift
    (cd / && runuser -u "$user" -- env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        -u XDG_RUNTIME_DIR HOME="$work/home-$user" PATH=/usr/local/bin:/usr/bin:/bin sh -c 'umask 022; exec "$@"' sh "$@")
}

for program in Varnis2 VarnisRM; do
    out=$(as_user "${users[0]}" "$program" --version) || fail "$program --version ended with status $?"
    [ "$out" = "$program $version" ] || fail "$program --version printed '$out', not '$program $version'"
    echo "$program --version as ${users[0]}: $out"
done

# install.log is a conffile: the administrator's setting survives a reinstall of the package.
dpkg-query -W -f='${Conffiles}\n' varnis | grep -q '^ /etc/varnis/install.log [0-9a-f]\{32\}$' ||
    fail "dpkg does not list /etc/varnis/install.log as a conffile"
sed -i "s|^AppDataPath=.*|AppDataPath=$shared|" /etc/varnis/install.log
DEBIAN_FRONTEND=noninteractive apt-get install --reinstall -y -qq "$deb" >/dev/null
grep -qx "AppDataPath=$shared" /etc/varnis/install.log || fail "a reinstall replaced the edited install.log"
echo "/etc/varnis/install.log is a conffile; the edited AppDataPath stays"

# --help tells where a start would keep the data.
help=$(as_user "${users[0]}" Varnis2 --help) || fail "Varnis2 --help ended with status $?"
grep -qx "Data folder:   $shared" <<<"$help" || fail "Varnis2 --help does not name $shared: $help"
grep -qx "Settings file: $shared/Varnis2.INI" <<<"$help" || fail "Varnis2 --help does not name the settings file"

# The first operator's start makes the History folder; the second may write into it. Started without an
# instrument on the offscreen platform, stopped once the folder is there.
as_user "${users[0]}" env QT_QPA_PLATFORM=offscreen Varnis2 >"$work/first.log" 2>&1 &
first=$!
for _ in $(seq 600); do
    [ -d "$shared/History" ] && break
    kill -0 "$first" 2>/dev/null || break
    sleep 0.1
done
pkill -KILL -u "${users[0]}" 2>/dev/null || true
wait "$first" 2>/dev/null || true
[ -d "$shared/History" ] || fail "Varnis2 as ${users[0]} made no History folder in $shared: $(cat "$work/first.log")"
mode=$(stat -c '%A %G' "$shared/History")
[ "$mode" = "drwxrwsr-x $group" ] || fail "the History folder is '$mode', not 'drwxrwsr-x $group'"
as_user "${users[1]}" sh -c "echo x >'$shared/History/probe.csv' && rm '$shared/History/probe.csv'" ||
    fail "${users[1]} cannot write in the History folder that ${users[0]}'s start made"
echo "a folder shared by the group: History made by ${users[0]} ($mode), written by ${users[1]}"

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

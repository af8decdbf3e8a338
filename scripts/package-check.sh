#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages of "make deb" as machines get them, each in its own copy of a minimal Debian 12 root
# (scripts/minimal-root.sh):
#   - every installed file is in exactly one of the two packages;
#   - a machine without a desktop: tarvelo-headless installed with --no-install-recommends brings
#     no Qt, X11 or Mesa package and under 30 MB, and tvl-service and "tvl status" run there;
#   - an upgrade from 1.1's single package (made here with dpkg-deb from its file list in
#     tests/package/tarvelo-1.1) to the two: no file overwritten without Replaces, no file of
#     1.1 lost, the admin's edit of the settings file kept, an unedited one brought up to date.
# Usage: package-check.sh [DEB_BUILD] (as root: chroot, mounts and namespaces need it). The log
# of each root is left in DEB_BUILD/package-check/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}

if [ "$(id -u)" -ne 0 ]; then
    echo "package-check: run as root (chroot, mounts and namespaces need it)" >&2
    exit 1
fi

. scripts/minimal-root.sh
# sort and join agree on the order of names.
export LC_ALL=C
arch=$(dpkg --print-architecture)
one_deb() {
    local found=("$build"/"$1"_*_"$arch".deb)
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        echo "package-check: want one $1 package in $build, found: ${found[*]}" >&2
        exit 1
    fi
    echo "${found[0]}"
}
headless_deb=$(one_deb tarvelo-headless)
desktop_deb=$(one_deb tarvelo)
old=tests/package/tarvelo-1.1
started=$(date +%s)
logs=$build/package-check
rm -rf "$logs"
mkdir -p "$logs"
failures=0
fail() {
    echo "package-check: FAILED: $*" >&2
    failures=$((failures + 1))
}

stage=$(mktemp -d)
roots=()
cleanup() {
    for root in "${roots[@]}"; do
        remove_root "$root"
    done
    rm -rf "$stage"
}
trap cleanup EXIT

# Every file the install rules put in place, and what each package holds.
DESTDIR=$stage/all cmake --install "$build" --prefix /usr >/dev/null
(cd "$stage/all" && find . ! -type d | sed 's|^\.||' | sort) >"$stage/installed"
for deb in "$headless_deb" "$desktop_deb"; do
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}'
done | sort >"$stage/packaged"
if ! diff -u "$stage/installed" "$stage/packaged" >"$logs/contents.diff"; then
    fail "installed (-) and packaged (+) files differ, an install rule without its component?"
    cat "$logs/contents.diff" >&2
fi

# 1.1's package: its files as 1.1 installed them, their contents from today's build where they
# are still installed (the settings file as 1.1 shipped it), its control fields and scripts.
old_root=$stage/old
while read -r path; do
    case $path in '' | '#'*) continue ;; esac
    mkdir -p "$old_root$(dirname "$path")"
    if [ "$path" = /etc/tarvelo/tarvelo.conf ]; then
        cp "$old/tarvelo.conf" "$old_root$path"
    elif [ -f "$stage/all$path" ]; then
        cp "$stage/all$path" "$old_root$path"
    else
        echo "what 1.1 installed as $path" >"$old_root$path"
    fi
done <"$old/files"
mkdir -p "$old_root/DEBIAN"
sed "s/@ARCH@/$arch/" "$old/control" >"$old_root/DEBIAN/control"
cp "$old/conffiles" "$old_root/DEBIAN/conffiles"
install -m 0755 "$old/postinst" "$old_root/DEBIAN/postinst"
old_deb=$stage/tarvelo_1.1-1_$arch.deb
dpkg-deb --root-owner-group --build "$old_root" "$old_deb" >/dev/null

ensure_minimal_root

# Runs the script $2 as root in the copy of the minimal root named $1, with the packages in
# /tmp/debs, in a mount namespace whose mounts go on any exit; with $3 "offline", in a network
# namespace of its own too (only a loopback and the dial-up link below: none of the machine's).
# Apt's downloads come from and go to the shared cache.
root_run() {
    local root=$tvl_cache/package-root-$1 script=$2 net=()
    [ "${3:-}" = offline ] && net=(--net)
    mkdir -p "$root/tmp/debs"
    cp "$headless_deb" "$root/tmp/debs/tarvelo-headless.deb"
    cp "$desktop_deb" "$root/tmp/debs/tarvelo.deb"
    cp "$old_deb" "$root/tmp/debs/tarvelo_1.1-1.deb"
    unshare --mount --propagation private "${net[@]}" bash -c '
        set -euo pipefail
        root=$1 archives=$2 script=$3 offline=$4
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --bind "$archives" "$root/var/cache/apt/archives"
        # The link goes with the script, however it ends.
        trap "touch \"$root/tmp/link-down\"; wait; umount -R \"$root/var/cache/apt/archives\" \"$root/dev\" \"$root/proc\" 2>/dev/null || true" EXIT
        if [ -n "$offline" ]; then
            # A point-to-point link, up with its carrier while its tun descriptor is held: a
            # connection as a modem makes one. It goes when the script inside touches
            # /tmp/link-down.
            rm -f "$root/tmp/link-down"
            /usr/bin/python3 -c "
import fcntl, os, struct, sys, time
tun = os.open(\"/dev/net/tun\", os.O_RDWR)
fcntl.ioctl(tun, 0x400454CA, struct.pack(\"16sH\", b\"tvlcheck0\", 0x1001))  # TUNSETIFF, tun, no info
print(flush=True)
while not os.path.exists(sys.argv[1]):
    time.sleep(0.1)
" "$root/tmp/link-down" | { read -r; ip link set tvlcheck0 up; cat >/dev/null; } &
            for _ in $(seq 50); do
                ip link show tvlcheck0 2>/dev/null | grep -q LOWER_UP && break
                sleep 0.1
            done
        fi
        chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$script"
    ' package-check "$root" "$tvl_archives" "$script" "${net[*]}"
}
# Sets root to a fresh copy of the minimal root named $1, which goes at the end.
new_root() {
    root=$tvl_cache/package-root-$1
    roots+=("$root")
    copy_minimal_root "$root"
}
# The last root made goes at once: with Qt, X11 and Mesa in it, each takes some 600 MB.
drop_root() {
    remove_root "$root"
    unset 'roots[-1]'
}
apt_update() {
    root_run "$1" 'apt-get -q update' >/dev/null
}
# apt-get with the options of an unattended upgrade: the admin's settings file is kept.
apt_install='apt-get -q install -y --no-install-recommends -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold'

# --- A machine without a desktop ---------------------------------------------------------------
step_started=$(date +%s)
new_root headless
apt_update headless
chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$stage/before"
install_status=0
root_run headless "$apt_install /tmp/debs/tarvelo-headless.deb" >"$logs/headless.log" 2>&1 ||
    install_status=$?
if [ $install_status -ne 0 ]; then
    fail "tarvelo-headless does not install on a minimal root (see $logs/headless.log)"
    tail -20 "$logs/headless.log" >&2
fi
chroot "$root" dpkg-query -W -f='${Package} ${Installed-Size}\n' | sort >"$stage/after"
# What came in, with the size it takes (KiB, as dpkg counts it).
join -v 1 "$stage/after" "$stage/before" >"$stage/added"
added_kib=$(awk '{s += $2} END {print s + 0}' "$stage/added")
echo "package-check: tarvelo-headless adds $(wc -l <"$stage/added") packages," \
    "$((added_kib * 1024 / 1000)) kB:" $(cut -d' ' -f1 "$stage/added")
graphical=$(cut -d' ' -f1 "$stage/added" |
    grep -E '^(libqt|qt6-|qt5|libx11|libxcb|libxext|libxrender|libxkb|x11-|xserver|mesa|libgl1|libglx|libegl|libgles|libgbm|libdrm|libwayland|libvulkan|fontconfig|libfontconfig)' || true)
if [ -n "$graphical" ]; then
    fail "tarvelo-headless brings Qt, X11 or Mesa packages:" $graphical
fi
if [ $((added_kib * 1024)) -ge 30000000 ]; then
    fail "tarvelo-headless adds $((added_kib * 1024 / 1000000)) MB, not under 30 MB"
fi

# The service times a session of the link into a log of its own, and the command line asks it
# for the running session while it runs: only the holder of the log knows of it.
# shellcheck disable=SC2016
service_script='set -u
log=/var/lib/tarvelo-check/tarvelo.log
mkdir -p /var/lib/tarvelo-check /run/tarvelo-check
chmod 0700 /run/tarvelo-check
export XDG_RUNTIME_DIR=/run/tarvelo-check
tvl-service --log "$log" --config /etc/tarvelo/tarvelo.conf &
service=$!
# $1: the program asking; $2: the start of the line it must print.
ask() {
    local out=
    for _ in $(seq 150); do
        out=$($1 status --log "$log" 2>&1) && [[ $out == "$2"* ]] && break
        sleep 0.1
    done
    echo "$1 status: $out"
}
ask tvl "● "
ask tvl-service "● "
touch /tmp/link-down
for _ in $(seq 150); do
    grep -q tvlcheck0 "$log" 2>/dev/null && break
    sleep 0.1
done
echo "logged: $(grep -c tvlcheck0 "$log" 2>/dev/null)"
ask tvl "○ "
kill -TERM "$service"
wait "$service" && echo "tvl-service exit 0" || echo "tvl-service exit $?"'
root_run headless "$service_script" offline >"$logs/service.log" 2>&1 || true
for want in '^tvl status: ● ' '^tvl-service status: ● ' '^logged: 1$' '^tvl status: ○ ' \
    '^tvl-service exit 0$'; do
    grep -q "$want" "$logs/service.log" ||
        fail "the session of a link, timed by tvl-service and asked by tvl status: no '$want'"
done
sed 's/^/package-check:   /' "$logs/service.log"
drop_root
echo "package-check: the root without a desktop took $(($(date +%s) - step_started)) s"

# --- The upgrade from 1.1 -----------------------------------------------------------------------
# $1: the root's name; $2: "edited" when the admin changes the settings file under 1.1; $3: how
# the new packages come: "apt" (which unpacks the tray package first, so its old files are gone
# before the headless package brings them) or "dpkg" (dpkg -i, the headless package first: the
# files are still 1.1's, which only Replaces lets it take over).
upgrade() {
    local name=$1 edited=$2 how=$3 status=0
    step_started=$(date +%s)
    new_root "$name"
    apt_update "$name"
    local script="set -euo pipefail
$apt_install /tmp/debs/tarvelo_1.1-1.deb
dpkg-query -W -f='\${Package} \${Version}\n' tarvelo"
    if [ "$edited" = edited ]; then
        script+="
echo 'ignore=tvlcheck*' >>/etc/tarvelo/tarvelo.conf"
    fi
    script+="
echo '--- upgrade'"
    if [ "$how" = apt ]; then
        script+="
$apt_install /tmp/debs/tarvelo-headless.deb /tmp/debs/tarvelo.deb"
    else
        # The tray package's new dependencies are not there yet: apt brings them afterwards. 1.1
        # is deconfigured while its files move, as apt does it (its Breaks).
        script+="
dpkg -i --auto-deconfigure --force-confdef --force-confold /tmp/debs/tarvelo-headless.deb /tmp/debs/tarvelo.deb ||
    apt-get -q install -f -y --no-install-recommends"
    fi
    script+="
dpkg --audit"
    root_run "$name" "$script" >"$logs/$name.log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        fail "$name: the install or upgrade failed (see $logs/$name.log)"
        tail -20 "$logs/$name.log" >&2
    fi
    if grep -qi 'trying to overwrite' "$logs/$name.log"; then
        fail "$name: a file moves without Replaces:"
        grep -i 'trying to overwrite' "$logs/$name.log" >&2
    fi
    local versions
    versions=$(chroot "$root" dpkg-query -W -f='${Package} ${Version} ${Status}\n' tarvelo tarvelo-headless 2>&1 || true)
    if [ "$versions" != "tarvelo 1.2-1 install ok installed
tarvelo-headless 1.2-1 install ok installed" ]; then
        fail "$name: not both packages of 1.2 installed: $versions"
    fi
    # Each of 1.1's files is still there, in one of the two packages.
    local path owner
    while read -r path; do
        case $path in '' | '#'*) continue ;; esac
        owner=$(chroot "$root" dpkg -S "$path" 2>&1 || true)
        if [ "$owner" != "tarvelo-headless: $path" ] && [ "$owner" != "tarvelo: $path" ]; then
            fail "$name: $path after the upgrade: $owner"
        fi
    done <"$old/files"
    # The settings file is the headless package's conffile now; dpkg keeps it in the tray
    # package's list as obsolete, which leaves it alone when that package goes (below).
    local conffiles
    conffiles=$(chroot "$root" dpkg-query -W -f='${Package}:${Conffiles}\n' tarvelo tarvelo-headless)
    if ! grep -qE '^tarvelo-headless: /etc/tarvelo/tarvelo.conf [0-9a-f]{32}$' <<<"$conffiles" ||
        grep -E '^(tarvelo:)? /etc/tarvelo/tarvelo.conf [0-9a-f]{32}$' <<<"$conffiles" |
        grep -qv '^tarvelo-headless:'; then
        fail "$name: the settings file is not tarvelo-headless's conffile alone: $conffiles"
    fi
    local shipped=$stage/shipped.conf
    dpkg-deb --fsys-tarfile "$headless_deb" | tar -xO ./etc/tarvelo/tarvelo.conf >"$shipped"
    if [ "$edited" = edited ]; then
        if [ "$(tail -n 1 "$root/etc/tarvelo/tarvelo.conf")" != 'ignore=tvlcheck*' ]; then
            fail "$name: the admin's edit of /etc/tarvelo/tarvelo.conf is lost"
        fi
    elif ! cmp -s "$shipped" "$root/etc/tarvelo/tarvelo.conf"; then
        fail "$name: the unedited /etc/tarvelo/tarvelo.conf is not the one 1.2 ships"
    fi
    # A desktop that goes: the tray package purged takes neither the settings file nor the
    # headless package's files with it.
    if [ "$edited" = edited ]; then
        root_run "$name" 'dpkg --purge tarvelo' >>"$logs/$name.log" 2>&1 ||
            fail "$name: tarvelo cannot be purged (see $logs/$name.log)"
        if [ "$(tail -n 1 "$root/etc/tarvelo/tarvelo.conf" 2>&1)" != 'ignore=tvlcheck*' ]; then
            fail "$name: purging tarvelo takes the settings file with it"
        fi
        for path in /etc/tarvelo/tarvelo.conf /usr/bin/tvl /usr/bin/tvl-service; do
            owner=$(chroot "$root" dpkg -S "$path" 2>&1 || true)
            [ "$owner" = "tarvelo-headless: $path" ] ||
                fail "$name: $path after purging tarvelo: $owner"
        done
    fi
    drop_root
    echo "package-check: the upgrade from 1.1 ($name) took $(($(date +%s) - step_started)) s"
}
upgrade upgrade-edited edited apt
upgrade upgrade-unedited unedited dpkg

printf 'package-check: %d s in all\n' $(($(date +%s) - started))
if [ $failures -ne 0 ]; then
    echo "package-check: $failures checks FAILED; the logs are in $logs" >&2
    exit 1
fi
echo "package-check: passed"

# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the checks that run in a minimal Debian 12 root (fresh-check.sh, package-check.sh):
# the root, made with debootstrap --variant=minbase and kept in ~/.cache/tarvelo (made anew when
# older than a week, so its packages do not fall far behind the archive), and the packages
# downloaded into it, kept beside it. Each check works on copies of it; the root itself is only
# read, so one made once serves every run.
tvl_cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarvelo
tvl_base=$tvl_cache/debian12-minbase
tvl_archives=$tvl_cache/apt-archives
tvl_mirror=${TVL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
tvl_security_mirror=${TVL_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}

# Nothing may be mounted below a folder that is about to be removed: /dev and /sys are bound
# into the copies, and removing through them would reach the machine's own.
remove_root() {
    if grep -qF " $1/" /proc/self/mountinfo; then
        echo "$(basename "$0"): $1 still has mounts; not removing it" >&2
        exit 1
    fi
    rm -rf --one-file-system "$1"
}

# Makes the minimal root, with the sources a Debian 12 installation has, unless a recent one is
# there. Two checks started at once make it once: the second waits for the first.
ensure_minimal_root() {
    mkdir -p "$tvl_archives/partial"
    (
        flock 9
        if [ ! -f "$tvl_base/.tvl-ready" ] || [ -n "$(find "$tvl_base/.tvl-ready" -mtime +6)" ]; then
            echo "$(basename "$0"): making a minimal Debian 12 root in $tvl_base"
            remove_root "$tvl_base.new"
            remove_root "$tvl_base"
            debootstrap --variant=minbase bookworm "$tvl_base.new" "$tvl_mirror" \
                >"$tvl_cache/debootstrap.log" 2>&1 || {
                tail -20 "$tvl_cache/debootstrap.log" >&2
                exit 1
            }
            cat >"$tvl_base.new/etc/apt/sources.list" <<SOURCES
deb $tvl_mirror bookworm main
deb $tvl_mirror bookworm-updates main
deb $tvl_security_mirror bookworm-security main
SOURCES
            touch "$tvl_base.new/.tvl-ready"
            mv "$tvl_base.new" "$tvl_base"
        fi
    ) 9>"$tvl_cache/minimal-root.lock"
}

# A copy of the minimal root at $1 to work on, made while no other check renews the root.
copy_minimal_root() {
    remove_root "$1"
    (
        flock -s 9
        cp -a "$tvl_base" "$1"
    ) 9>"$tvl_cache/minimal-root.lock"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

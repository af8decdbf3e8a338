#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The fresh-machine check: the commit under test, cloned into a minimal Debian 12 root (debootstrap
# --variant=minbase), built and tested there with "make test" as root, as a new user would on a
# new machine: nothing in it but what the README asks for (git and make) and what the install
# step adds. Usage: fresh-check.sh (as root: debootstrap, chroot and mounts need it).
#
# The minimal root is made once and kept in ~/.cache/tarvelo (scripts/minimal-root.sh); each run
# works on a copy of it that goes afterwards. Downloaded packages are kept beside it, so
# a run installs everything anew without fetching it again, and the machine's compiler cache
# (ccache) is lent to it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-check: run as root (debootstrap, chroot and mounts need it)" >&2
    exit 1
fi

. scripts/minimal-root.sh
cache=$tvl_cache
work=$cache/fresh-root
log=$cache/fresh-check.log
commit=$(git rev-parse HEAD)
started=$(date +%s)
# The machine's compiler cache: what was compiled here before need not be compiled there again.
# It hides no missing package: a header that is not installed fails the compile as before.
compiled=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
mkdir -p "$compiled"

ensure_minimal_root

copy_minimal_root "$work"
trap 'remove_root "$work"' EXIT
git clone -q --no-hardlinks . "$work/root/tarvelo"
git -C "$work/root/tarvelo" checkout -q --detach "$commit"

# What a new user types: the two packages the README names, then "make run"'s build, which must
# build from what it installs alone (no test packages there yet: GoogleTest's absence would fail
# a build that still had tests in it), then "make test". ccache comes first only to use the lent
# cache; it hides no missing package. The mounts live in a mount namespace of this run's own, so
# they go on any exit, however the run ends.
inside='set -euo pipefail
apt-get -q update >/dev/null
DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends git make ccache >/dev/null
cd /root/tarvelo
make run-build
build-run/src/ui/tvl --version
make test'
status=0
unshare --mount --propagation private bash -c '
    set -euo pipefail
    work=$1 archives=$2 compiled=$3 script=$4
    mount -t proc proc "$work/proc"
    mount --rbind /sys "$work/sys"
    mount --rbind /dev "$work/dev"
    mount --bind "$archives" "$work/var/cache/apt/archives"
    mkdir -p "$work/root/.cache/ccache"
    mount --bind "$compiled" "$work/root/.cache/ccache"
    trap "umount -R \"$work/root/.cache/ccache\" \"$work/var/cache/apt/archives\" \"$work/dev\" \"$work/sys\" \"$work/proc\" 2>/dev/null || true" EXIT
    chroot "$work" /usr/bin/env -i HOME=/root TERM=dumb CI=true LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$script"
' fresh-check "$work" "$tvl_archives" "$compiled" "$inside" >"$log" 2>&1 || status=$?

elapsed=$(($(date +%s) - started))
echo "fresh-check: commit $commit in a minimal Debian 12 root"
grep -E '^[0-9]+% tests passed|^The following tests FAILED|^[[:space:]]+[0-9]+ - ' "$log" || true
if [ $status -ne 0 ]; then
    echo "fresh-check: FAILED (exit $status); the last lines of $log:" >&2
    tail -40 "$log" >&2
fi
printf 'fresh-check: %d min %02d s\n' $((elapsed / 60)) $((elapsed % 60))
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine with a prefix of its own: wine-run.sh PREFIX PROGRAM ARGS...
# CTest and the test discovery call it for every cross-built program. The prefix is made on
# first use, once, however many programs start at the same time; wine-run.sh PREFIX only makes
# it.
set -euo pipefail

prefix=$1
shift

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver64 || command -v wineserver)

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No .NET or browser engine to offer, no window to show.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Programs that make windows (TVL_WINE_WANTS_DISPLAY) get the display the check started for the
# whole run (TVL_WINE_DISPLAY): one display for every program of the prefix's one server.
if [ -n "${TVL_WINE_WANTS_DISPLAY:-}" ]; then
    if [ -z "${TVL_WINE_DISPLAY:-}" ]; then
        echo "wine-run: ${1:-the program} makes windows and needs TVL_WINE_DISPLAY (scripts/windows-check.sh starts one)" >&2
        exit 1
    fi
    export DISPLAY=$TVL_WINE_DISPLAY
fi
# The user's regional settings as Wine derives them from the locale name (no locale of the
# build machine needed): US English in every run. Given to Wine alone: this shell need not know
# the locale.
wine_env=(env LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8)

if [ ! -f "$prefix/.tvl-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.tvl-ready" ]; then
            "${wine_env[@]}" "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
            "$wineserver" -w
            [ -f "$prefix/system.reg" ] || { echo "wine-run: cannot make the prefix $prefix" >&2; exit 1; }
            touch "$prefix/.tvl-ready"
        fi
    ) 9>"$prefix.lock"
fi

[ $# -gt 0 ] || exit 0

# One server for the whole run rather than one started for each short test program; it ends a
# minute after the last program, or when the check stops it.
"$wineserver" -p60 </dev/null >/dev/null 2>&1 || true

# Wine's own background processes (services, devices) inherit the program's output and outlive
# it: whoever reads that output through a pipe (the test discovery) would wait for them too. So
# the program writes into files, which are passed on once it has ended.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# Now and then Wine fails to start a program at all: it ends at once, having written nothing,
# not even the first line every test program prints. That program never ran, so it is started
# once more; a program that ran and failed is not.
note=
for _ in 1 2; do
    status=0
    "${wine_env[@]}" "$wine" "$@" </dev/null >"$out" 2>"$err" || status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
    note="wine-run: $1 did not start (status $status, no output); started once more"
done
cat "$out"
cat "$err" >&2
[ -z "$note" ] || echo "$note" >&2
exit "$status"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark program of a build folder; each prints its own "ratio <what>: <number>" lines.
# Then each ratio named in bench/limits.txt is held against its limit: one that is larger, or that
# no benchmark printed, fails the run.
set -euo pipefail
dir=${1:-build-bench}
limits=$(dirname "$0")/../bench/limits.txt
shopt -s nullglob
status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for b in "$dir"/bench/tvl_bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    started=$SECONDS
    "$b" --benchmark_counters_tabular=true | tee -a "$out" || status=1
    echo "== $(basename "$b"): $((SECONDS - started)) s"
done

# The wakes of tvl-service and the tray program against vnstatd's, over two minutes of a session.
echo "== bench-wakeups"
started=$SECONDS
"$(dirname "$0")/bench-wakeups.sh" "$dir" | tee -a "$out" || status=1
echo "== bench-wakeups: $((SECONDS - started)) s"

echo "== limits"
while read -r limit what; do
    case "$limit" in '' | '#'*) continue ;; esac
    value=$(grep -F "ratio $what: " "$out" | tail -1 | sed 's/.*: //')
    if [ -z "$value" ]; then
        echo "MISSING ratio $what (limit $limit)"
        status=1
    elif awk -v v="$value" -v l="$limit" 'BEGIN { exit !(v + 0 <= l + 0) }'; then
        echo "ok      $value <= $limit  $what"
    else
        echo "OVER    $value >  $limit  $what"
        status=1
    fi
done <"$limits"
exit $status

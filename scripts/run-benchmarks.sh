#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark program of a build folder; each prints its own "ratio <what>: <number>" lines.
set -euo pipefail
dir=${1:-build-bench}
shopt -s nullglob
status=0
for b in "$dir"/bench/tvl_bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true || status=1
done
exit $status

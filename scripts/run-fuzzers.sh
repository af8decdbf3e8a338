#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzzer of a build folder for the given seconds, each on its seed corpus from
# fuzz/corpus/<name> (read only) and a working corpus in the build folder, where new inputs
# and any input that broke a property (crash-*) are kept. Fails when any fuzzer found one.
# With "seeds-only" the working corpus starts empty: the run starts from the seeds alone, as on
# a machine that never fuzzed before (CI).
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
start=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
failed=()
for seeds in "$root"/fuzz/corpus/*/; do
    name=$(basename "$seeds")
    work="$build/fuzz-work/$name"
    if [ "$start" = seeds-only ]; then
        rm -rf "$work"
    fi
    mkdir -p "$work/corpus"
    echo "== $name: ${seconds} s"
    if ! "$build/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/output.txt" 2>&1; then
        failed+=("$name")
        grep -E 'property broken|ERROR: |SUMMARY|Test unit written' "$work/output.txt" | head -20
    fi
    grep -E '^stat::(number_of_executed_units|new_units_added)|^Done ' "$work/output.txt" || true
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "Found faults: ${failed[*]} (inputs and output under $build/fuzz-work/)"
    exit 1
fi
echo "No fuzzer found a fault."

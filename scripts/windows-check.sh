#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows check: every library without Qt and its tests, cross-built with mingw-w64 with
# warnings as errors, the tests run under Wine by CTest. Usage: windows-check.sh BUILD_DIR [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "$1")
jobs=${2:-$(nproc)}
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake

# GoogleTest from Debian's sources, built once for the target and installed under the build folder.
gtest_prefix=$build/googletest
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON >/dev/null
    cmake --build "$build/googletest-build" -j "$jobs" --target install >/dev/null
fi

# Header-only packages of the build machine serve the target as they are, from a prefix of their
# own: the build machine's include folder must not reach the target's compiler.
headers=$build/header-only
mkdir -p "$headers/include" "$headers/share/cmake"
ln -sfn /usr/include/nlohmann "$headers/include/nlohmann"
cp -r /usr/share/cmake/nlohmann_json "$headers/share/cmake/"

cmake -S . -B "$build/tvl" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVL_GUI=OFF -DTVL_TESTS=ON -DTVL_WERROR=ON \
    -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
    -Dnlohmann_json_DIR="$headers/share/cmake/nlohmann_json" >/dev/null
# Wine's prefix takes a while to make: made here (once, outside the clone), not within the test
# discovery's time limit.
prefix=$(sed -n 's/^TVL_WINE_PREFIX:PATH=//p' "$build/tvl/CMakeCache.txt")
forms_prefix=$(sed -n 's/^TVL_WINE_FORMS_PREFIX:PATH=//p' "$build/tvl/CMakeCache.txt")
scripts/wine-run.sh "$prefix"
scripts/wine-run.sh "$forms_prefix"
cmake --build "$build/tvl" -j "$jobs"

# The form tests make real windows, and Wine makes none without a display: one X server for the
# whole run, gone with it. A number from a high range, tried until a server holds it: the low
# ones are where every other X server of the machine starts looking.
ready=$build/xvfb.ready
xvfb_pid=
for _ in $(seq 20); do
    number=$((140 + RANDOM % 400))
    [ -e "/tmp/.X$number-lock" ] && continue
    # The server writes its number to -displayfd once it takes connections.
    rm -f "$ready"
    Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    xvfb_pid=$!
    while kill -0 "$xvfb_pid" 2>/dev/null && [ ! -s "$ready" ]; do
        sleep 0.1
    done
    [ -s "$ready" ] && kill -0 "$xvfb_pid" 2>/dev/null && break
    xvfb_pid=
done
[ -n "$xvfb_pid" ] || { echo "windows-check: Xvfb did not start" >&2; exit 1; }
# A window manager on it: Wine waits for one to confirm each window it hides (two seconds a
# window without one).
DISPLAY=:$number openbox >/dev/null 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true' EXIT
export TVL_WINE_DISPLAY=:$number

status=0
(cd "$build/tvl" && ctest --output-on-failure --no-tests=error -j "$jobs") | tee "$build/ctest.log" || status=$?
# The prefix's server goes with the run rather than lingering after it.
WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
WINEPREFIX=$forms_prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
# Every test built for Windows must run there: one that skips itself counts as a failure.
if grep -q 'The following tests did not run' "$build/ctest.log"; then
    echo "windows-check: tests skipped under Wine" >&2
    status=1
fi
exit $status

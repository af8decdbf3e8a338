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
scripts/wine-run.sh "$prefix"
cmake --build "$build/tvl" -j "$jobs"

status=0
(cd "$build/tvl" && ctest --output-on-failure --no-tests=error -j "$jobs") | tee "$build/ctest.log" || status=$?
# The prefix's server goes with the run rather than lingering after it.
WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
# Every test built for Windows must run there: one that skips itself counts as a failure.
if grep -q 'The following tests did not run' "$build/ctest.log"; then
    echo "windows-check: tests skipped under Wine" >&2
    status=1
fi
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what a fresh Debian 12 or Ubuntu machine lacks for one purpose:
#   install-deps.sh run      building and running the program (make run, make install)
#   install-deps.sh deb      that and making the packages (make deb)
#   install-deps.sh          everything: that, the tests, benchmarks, fuzzers and screenshots
#   install-deps.sh format   clang-format (make format)
#   install-deps.sh tidy     clang-tidy (make tidy)
#   install-deps.sh windows  what the Windows check needs instead
#   install-deps.sh fresh    what the fresh-machine check needs
# Packages already present are left alone, so a prepared machine pays only for the dpkg query.
# A package the build itself needs belongs in run_packages; one only a test, benchmark or
# check needs, in test_packages.
set -euo pipefail

windows_packages=(
    cmake ninja-build ccache
    # the posix thread model: GoogleTest needs std::mutex
    g++-mingw-w64-x86-64-posix
    # its sources, built for Windows by the check itself
    googletest
    # header-only, taken as it is
    nlohmann-json3-dev
    wine64
    # the display the form tests' windows need, and a window manager on it
    xvfb openbox
)

# a minimal Debian root to clone the commit under test into; the package check's dial-up link in
# it (a tun device held by Debian's python3, set up with ip)
fresh_packages=(debootstrap git python3 iproute2)

# Building the program and running it.
run_packages=(
    g++ cmake ninja-build pkg-config
    # NetworkManager's connection names are asked over D-Bus
    libdbus-1-dev
    # the windows and the tray; the taskbar state is set with one X request
    qt6-base-dev libxcb1-dev
    # the charts of the window "Statistik" and of "tvl report --chart", and their SVG files;
    # Debian 12's qt6-charts-dev needs the OpenGL module's CMake files without depending on them
    qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
    # the English translation: Qt6LinguistTools for CMake, lupdate and lrelease
    qt6-tools-dev qt6-l10n-tools
    # the big clock's font: Liberation Mono has Courier New's widths; DejaVu for the rest
    fonts-liberation2 fonts-dejavu-core
    # Qt's own texts in German (the command line's errors and help lines)
    qt6-translations-l10n
)

# make deb: the packages' dependencies found from the libraries, and their checks
deb_packages=(dpkg-dev fakeroot lintian)

# The tests, benchmarks, fuzzers and screenshots.
test_packages=(
    # a build of sources already compiled once (a new clone, the fresh-machine check) is quick
    ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    # the report's tests read its JSON back with a parser of their own
    nlohmann-json3-dev
    # the collation tests build a German locale from its sources, and the tests compile real
    # glibc locales from them (localedef)
    locales
    # the end-to-end tests and the screenshots: a virtual display, a window manager that
    # honours skip-taskbar, a tray host, mouse and window tools, a screen grabber
    xvfb xauth openbox trayer xdotool x11-utils imagemagick
    # the desktop files' checks
    desktop-file-utils appstream
    # the systemd units' checks (systemd-analyze verify and security)
    systemd
    # the tests' private bus, NetworkManager stand-in and StatusNotifierWatcher stand-in (run
    # by Debian's /usr/bin/python3)
    dbus python3 python3-dbusmock python3-gi gir1.2-glib-2.0
    # make fuzz: libFuzzer comes with clang's run-time libraries
    clang-14 libclang-rt-14-dev
    # make bench: vnStat's daemon, the baseline tvl-service's and the tray's wakes are held to
    vnstat
)

case "${1:-}" in
    run) packages=("${run_packages[@]}") ;;
    deb) packages=("${run_packages[@]}" "${deb_packages[@]}") ;;
    "") packages=("${run_packages[@]}" "${deb_packages[@]}" "${test_packages[@]}") ;;
    format) packages=(clang-format) ;;
    tidy) packages=(clang-tidy) ;;
    windows) packages=("${windows_packages[@]}") ;;
    fresh) packages=("${fresh_packages[@]}") ;;
    *)
        echo "install-deps.sh: unknown purpose '$1'" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second build) holds the lock for a while: wait for it.
apt=($sudo apt-get -o DPkg::Lock::Timeout=600 -q)
"${apt[@]}" update
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"

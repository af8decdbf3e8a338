#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what a fresh Debian 12 or Ubuntu machine lacks to build, test and run Tarvelo;
# "install-deps.sh windows": what the Windows check needs instead; "install-deps.sh fresh": what
# the fresh-machine check needs.
# Packages already present are left alone, so a prepared machine pays only for the dpkg query.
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
)

# a minimal Debian root to clone the commit under test into; the package check's dial-up link in
# it (a tun device held by Debian's python3, set up with ip)
fresh_packages=(debootstrap git python3 iproute2)

packages=(
    g++ cmake ninja-build pkg-config
    # a build of sources already compiled once (a new clone, the fresh-machine check) is quick
    ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    # the report's tests read its JSON back with a parser of their own
    nlohmann-json3-dev
    # NetworkManager's connection names are asked over D-Bus
    libdbus-1-dev
    # the windows and the tray; the taskbar state is set with one X request
    qt6-base-dev libxcb1-dev
    # the charts of the window "Statistik" and of "tvl report --chart", and their SVG files;
    # Debian 12's qt6-charts-dev needs the OpenGL module's CMake files without depending on them
    qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
    # the English translation: Qt6LinguistTools for CMake, lupdate and lrelease
    qt6-tools-dev qt6-l10n-tools
    # the big clock's font: Liberation Mono has Courier New's widths; the clock's tests also
    # draw it in DejaVu Sans Mono, whose digits are taller
    fonts-liberation2 fonts-dejavu-core
    # Qt's own texts in German (the command line's errors and help lines)
    qt6-translations-l10n
    # the collation tests build a German locale from its sources
    locales
    # the end-to-end tests and the screenshots: a virtual display, a window manager that
    # honours skip-taskbar, a tray host, mouse and window tools, a screen grabber
    xvfb xauth openbox trayer xdotool x11-utils imagemagick
    # the desktop files' checks, the package and its check
    desktop-file-utils appstream dpkg-dev fakeroot lintian
    # the systemd units' checks (systemd-analyze verify and security)
    systemd
    # the tests' private bus, NetworkManager stand-in and StatusNotifierWatcher stand-in (run
    # by Debian's /usr/bin/python3)
    dbus python3 python3-dbusmock python3-gi gir1.2-glib-2.0
    # the locale sources the tests compile real glibc locales from (localedef)
    locales
    # make fuzz: libFuzzer comes with clang's run-time libraries
    clang-14 libclang-rt-14-dev
    # make bench: vnStat's daemon, the baseline tvl-service's and the tray's wakes are held to
    vnstat
)

case "${1:-}" in
    windows) packages=("${windows_packages[@]}") ;;
    fresh) packages=("${fresh_packages[@]}") ;;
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

# SPDX-License-Identifier: GPL-3.0-or-later
# make deb: a Debian package of the installed files, tarvelo_1.1-1_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelo)
set(CPACK_PACKAGE_VERSION 1.1)
set(CPACK_PACKAGE_VENDOR "The Tarvelo developers")
set(CPACK_PACKAGE_CONTACT "The Tarvelo developers <tarvelo@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notification-area timer and log of online sessions")
# The summary above is the first line; this is the long part.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tarvelo shows a stopwatch in the notification area and times how long the
computer is online through point-to-point connections (PPP, mobile broadband,
PPPoE, tun VPNs, WireGuard). Each online session becomes one line of a
plain-text log; a checkpoint keeps a running session safe from a crash.
tvl report sums the log by day, week, month, year or connection.
tvl-service does the same without a desktop, as a systemd unit for a user or
for the machine, and gives status bars the running session.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, as dpkg-shlibdeps finds them: Qt's widgets, network, charts
# and SVG among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not libraries: the big clock's font, Liberation Mono having Courier New's widths; Qt's own texts
# of the command line in German, where the user's language is German.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# The system unit's user is made at installation; its settings file is the admin's.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/systemd/postinst
                                       ${PROJECT_SOURCE_DIR}/resources/systemd/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME tarvelo)
include(CPack)

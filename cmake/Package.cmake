# SPDX-License-Identifier: GPL-3.0-or-later
# make deb: two Debian packages of the installed files, from the install rules' components.
#   tarvelo-headless  the command line, tvl-service, its units, system user, settings in
#                     /etc/tarvelo and the manual pages: no Qt, no X11, no Mesa, so a router or a
#                     server without a desktop takes only what the service needs;
#   tarvelo           the tray program, its translations, menu entry, icons and metainfo. It keeps
#                     1.1's name, so a 1.1 user's upgrade brings the tray program along.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL headless desktop)
set(CPACK_PACKAGE_NAME tarvelo)
set(CPACK_PACKAGE_VERSION ${TVL_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tarvelo developers")
set(CPACK_PACKAGE_CONTACT "The Tarvelo developers <tarvelo@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries each package's programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(tvl_deb_version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(tvl_about
    "Tarvelo times how long the computer is online through point-to-point
connections (PPP, mobile broadband, PPPoE, tun VPNs, WireGuard). Each online
session becomes one line of a plain-text log; a checkpoint keeps a running
session safe from a crash.")

set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME tarvelo-headless)
set(CPACK_DEBIAN_HEADLESS_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_HEADLESS_DESCRIPTION
    "online session timer and log, without a desktop
${tvl_about}
.
This package holds what runs without a display: tvl-service, as a systemd unit
for a user or for the machine, which gives status bars the running session,
and the command line, whose tvl report sums the log by day, week, month, year
or connection and whose tvl budget keeps an eye on the hours of a plan.")
# Where a 1.1 "tarvelo" held the command line, the service, its units, its user's entry and
# the settings file, this package takes them over (and the postinst that makes the user).
set(CPACK_DEBIAN_HEADLESS_PACKAGE_REPLACES "tarvelo (<< 1.2)")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_BREAKS "tarvelo (<< 1.2)")
# The system unit's user is made at installation; its settings file is the admin's.
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/systemd/postinst
                                                ${PROJECT_SOURCE_DIR}/resources/systemd/conffiles)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tarvelo)
set(CPACK_DEBIAN_DESKTOP_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
    "notification-area timer and log of online sessions
${tvl_about}
.
This package holds the tray program: a stopwatch in the notification area,
the log viewer, the statistics with their charts, and the menu entry.")
# Not libraries: the big clock's font, Liberation Mono having Courier New's widths, and a font
# for every other text, so a minimal desktop does not draw the windows in Liberation Mono; Qt's
# own texts of the windows in German, where the user's language is German.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "tarvelo-headless (= ${tvl_deb_version}), fonts-dejavu-core, fonts-liberation2, qt6-translations-l10n")
set(CPACK_PACKAGE_FILE_NAME tarvelo)
include(CPack)

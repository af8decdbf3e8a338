# SPDX-License-Identifier: GPL-3.0-or-later
# Removes what the last install put in place, as its manifest lists it: cmake -P with
# -DMANIFEST=<build>/install_manifest.txt. DESTDIR, when set, is honoured as at install time.
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to remove: ${MANIFEST} is missing (install first).")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
    set(path "$ENV{DESTDIR}${file}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
        message(STATUS "Removing ${path}")
        file(REMOVE "${path}")
    endif()
endforeach()

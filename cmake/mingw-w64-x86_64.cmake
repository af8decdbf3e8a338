# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model: GoogleTest needs
# std::mutex), the programs run under Wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TVL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TVL_MINGW}-windres)

# Only the target's own headers, libraries and packages; programs come from the build machine.
# A package built for the target elsewhere (GoogleTest) is given by its <Package>_DIR.
set(CMAKE_FIND_ROOT_PATH /usr/${TVL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The run time linked in, so a program needs no DLL of the compiler beside it, under Wine or not.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# A Wine prefix of Tarvelo's own, made once and shared by every clone and build folder: it is
# mostly Wine's own DLLs (some 700 MB), nothing of ours. Nothing is read from or left in ~/.wine.
if(NOT TVL_WINE_PREFIX)
    if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
        set(TVL_WINE_PREFIX "$ENV{XDG_CACHE_HOME}/tarvelo/wine-prefix")
    else()
        set(TVL_WINE_PREFIX "$ENV{HOME}/.cache/tarvelo/wine-prefix")
    endif()
endif()
set(TVL_WINE_PREFIX "${TVL_WINE_PREFIX}" CACHE PATH "Wine prefix the cross-built tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${TVL_WINE_PREFIX})

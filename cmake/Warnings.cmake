# SPDX-License-Identifier: GPL-3.0-or-later
# Our own code builds without warnings; third-party headers are included as system headers.
# Warnings fail the developers' builds and the tests (TVL_WERROR, on by default), not a user's:
# "make run", "make install" and "make deb" turn it off, so that a newer compiler's new warning
# cannot stop a build from source.
option(TVL_WERROR "Treat the compiler's warnings as errors" ON)

function(tvl_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
        if(TVL_WERROR)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 -Wno-sign-conversion)
        if(TVL_WERROR)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()

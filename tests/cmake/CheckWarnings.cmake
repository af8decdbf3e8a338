# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fixture with TVL_WERROR as given (SETTING: ON, OFF, or "default" for none) and
# checks the build's outcome (EXPECT: fails or builds) and that the warning itself was reported.
# Usage: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCOMPILER=... -DSETTING=... -DEXPECT=... -P ...
set(options -DTVL_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${COMPILER})
if(NOT SETTING STREQUAL "default")
    list(APPEND options -DTVL_WERROR=${SETTING})
endif()
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/cmake/warning -B ${WORK_DIR} ${options}
    RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the fixture did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}
    RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT out MATCHES "shadow")
    message(FATAL_ERROR "the compiler reported no shadowing warning:\n${out}")
endif()
if(EXPECT STREQUAL "fails" AND built EQUAL 0)
    message(FATAL_ERROR "TVL_WERROR=${SETTING}: a warning did not fail the build:\n${out}")
elseif(EXPECT STREQUAL "builds" AND NOT built EQUAL 0)
    message(FATAL_ERROR "TVL_WERROR=${SETTING}: a warning failed the build:\n${out}")
endif()

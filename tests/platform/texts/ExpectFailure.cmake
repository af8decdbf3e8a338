# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the English table's generator on the fixture translation and one fixture source, CASE,
# as the build runs it; passes when it fails, naming the text and what is wrong with it.
set(expected_missing "missing: tvl::Probe \"Nicht übersetzt\" (missing.cpp)")
set(expected_unfinished "unfinished: tvl::Probe \"Halb fertig\" (unfinished.cpp)")
set(expected_empty "empty: tvl::Probe \"Leer\" (empty.cpp)")
set(expected_ansi "not Windows-1252: tvl::Messages \"Lächeln\" (ansi.cpp)")
set(expected_twice "two different English texts: tvl::Other \"Online\" (twice.cpp)")
set(expected_unreadable "unreadable.cpp: a QT_TRANSLATE_NOOP this table cannot read: \"tvl::Probe\", kName);")

set(folder ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/${CASE}.txt "${folder}/${CASE}.cpp\n")
execute_process(
    COMMAND ${CMAKE_COMMAND} -DTS_FILE=${folder}/fixture.ts -DSOURCES_LIST=${WORK_DIR}/${CASE}.txt
            -DANSI_CONTEXTS=tvl::Messages -DOUTPUT=${WORK_DIR}/${CASE}.cpp -P ${SCRIPT}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "${CASE}: the table was made:\n${output}")
endif()
# The message is wrapped by CMake; its lines read as one.
string(REGEX REPLACE "[ \t\r\n]+" " " said "${output}")
string(FIND "${said}" "${expected_${CASE}}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${CASE}: failed without saying\n  ${expected_${CASE}}\n${output}")
endif()
message(STATUS "${CASE}: failed as it should: ${expected_${CASE}}")

# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when the translation TS_FILE is not what lupdate would make of the sources listed in
# SOURCES_LIST, with every text translated: a text that is new in the sources comes in as
# unfinished, one the sources lost is marked vanished, and one that was never translated stays
# unfinished. The .ts itself is left as it is; lupdate works on a copy in WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(ts_name ${TS_FILE} NAME)
set(copy ${WORK_DIR}/${ts_name})
configure_file(${TS_FILE} ${copy} COPYONLY)
execute_process(
    COMMAND ${LUPDATE} -locations none -no-ui-lines @${SOURCES_LIST} -ts ${copy}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${status}):\n${output}")
endif()

file(READ ${copy} ts)
# One <message> at a time: its source and whether its translation is finished. A ";" of a text
# would split the list.
string(REPLACE ";" "&#59;" ts "${ts}")
string(REPLACE "</message>" "</message>;" chunks "${ts}")
set(messages "")
foreach(chunk IN LISTS chunks)
    if(chunk MATCHES "<message")
        list(APPEND messages "${chunk}")
    endif()
endforeach()
set(problems "")
foreach(message IN LISTS messages)
    string(REGEX MATCH "<source>([^<]*)</source>" ignored "${message}")
    set(source "${CMAKE_MATCH_1}")
    if(message MATCHES "type=\"(unfinished|vanished|obsolete)\"")
        string(APPEND problems "  ${CMAKE_MATCH_1}: ${source}\n")
    elseif(message MATCHES "<translation></translation>|<translation/>")
        string(APPEND problems "  empty: ${source}\n")
    endif()
endforeach()
list(LENGTH messages count)
if(count EQUAL 0)
    message(FATAL_ERROR "${ts_name}: no message found")
endif()
if(problems)
    message(FATAL_ERROR "${ts_name} is not up to date with the sources "
                        "(cmake --build <build> --target update_translations, then translate):\n"
                        "${problems}")
endif()
message(STATUS "${ts_name}: ${count} texts, all translated")

# SPDX-License-Identifier: GPL-3.0-or-later
# The leak checker's suppressions, compiled into every program of a sanitizer build: the tests
# start the programs with an environment of their own (env -i, another user's), where a
# LSAN_OPTIONS of the test run would not reach them.
set(tvl_suppression_files ${PROJECT_SOURCE_DIR}/tests/lsan.supp
                          ${PROJECT_SOURCE_DIR}/tests/lsan-qt.supp)
set(tvl_suppressions "")
foreach(file ${tvl_suppression_files})
    file(READ ${file} text)
    string(APPEND tvl_suppressions "${text}")
endforeach()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${tvl_suppression_files})
set(tvl_suppressions_source ${PROJECT_BINARY_DIR}/LeakSuppressions.cpp)
file(CONFIGURE OUTPUT ${tvl_suppressions_source} CONTENT
"// Made by cmake/SanitizerDefaults.cmake from the suppression files under tests/.
extern \"C\" const char* __lsan_default_suppressions();
extern \"C\" const char* __lsan_default_suppressions() {
    return R\"tvl(@tvl_suppressions@)tvl\";
}
" @ONLY)

# Qt's libraries are built without frame pointers: the quick walk up the stack stops in their
# first frame, and a suppression would find no function's name to match. A program with Qt in
# it takes the slow walk at every allocation, the others keep the quick one.
set(tvl_qt_unwinding_source ${PROJECT_BINARY_DIR}/QtUnwinding.cpp)
file(CONFIGURE OUTPUT ${tvl_qt_unwinding_source} CONTENT
"// Made by cmake/SanitizerDefaults.cmake for the programs that link Qt.
extern \"C\" const char* __asan_default_options();
extern \"C\" const char* __asan_default_options() {
    return \"fast_unwind_on_malloc=0\";
}
" @ONLY)

# Whether target links Qt, itself or through a library of ours.
function(tvl_links_qt target result)
    set(${result} FALSE PARENT_SCOPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(library IN LISTS libraries interface)
        if(library MATCHES "^Qt6::")
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
        if(TARGET ${library})
            get_target_property(imported ${library} IMPORTED)
            if(NOT imported)
                tvl_links_qt(${library} links)
                if(links)
                    set(${result} TRUE PARENT_SCOPE)
                    return()
                endif()
            endif()
        endif()
    endforeach()
endfunction()

# Every program of the build, in every folder below this one.
function(tvl_add_sanitizer_defaults directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${tvl_suppressions_source})
            tvl_links_qt(${target} links)
            if(links)
                target_sources(${target} PRIVATE ${tvl_qt_unwinding_source})
            endif()
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        tvl_add_sanitizer_defaults(${subdirectory})
    endforeach()
endfunction()
tvl_add_sanitizer_defaults(${PROJECT_SOURCE_DIR})

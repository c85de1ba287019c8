# Helpers shared by every subsystem's CMakeLists.txt.
#
# A subsystem is one static library made of every .cpp/.h under its folder. New files are picked up
# on the next build (CONFIGURE_DEPENDS), so adding a class never means editing a list.

# AUTOMOC does not notice on its own that a re-glob brought new files (its step depends only on the files it scanned
# last time), so a new header with Q_OBJECT would go un-moc'ed in an existing build folder. When a target's source list
# changes, its autogen stamp is removed and the step runs again.
function(vd_autogen_follows_sources target)
    get_target_property(sources ${target} SOURCES)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${sources}")
        file(WRITE ${list_file} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

function(vd_subsystem_library target)
    cmake_parse_arguments(A "" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(pattern IN LISTS A_EXCLUDE)
        list(FILTER srcs EXCLUDE REGEX "${pattern}")
    endforeach()
    # A library whose folder holds no source yet still needs one translation unit.
    set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${target}_anchor.cpp)
    if(NOT EXISTS ${anchor})
        file(WRITE ${anchor} "// keeps the library non-empty\n")
    endif()
    add_library(${target} STATIC ${srcs} ${anchor})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    vd_autogen_follows_sources(${target})
endfunction()

# One GoogleTest executable per test folder; every .cpp in the folder is part of it, and the SOURCES named.
# KIND is CORE (QCoreApplication) or GUI (QApplication on the offscreen platform at 72 dpi).
function(vd_test_executable target)
    cmake_parse_arguments(A "" "KIND" "DEPS;SOURCES" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${A_SOURCES})
    if(NOT srcs)
        return()
    endif()
    add_executable(${target} ${srcs})
    if(A_KIND STREQUAL "GUI")
        target_link_libraries(${target} PRIVATE vd_testmain_gui)
    else()
        target_link_libraries(${target} PRIVATE vd_testmain_core)
    endif()
    target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    vd_autogen_follows_sources(${target})
    target_compile_definitions(${target} PRIVATE
        VD_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
        VD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VD_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Pulls in every sub-folder of the current folder that has a CMakeLists.txt of its own, except those named.
function(vd_add_child_folders)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        get_filename_component(name ${child} NAME)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND NOT name IN_LIST ARGN)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# A program that shows a real window and checks what it shows (the screenshots of a screen), from the .cpp files
# named. Where xvfb-run is installed it also runs as a test under a virtual X server, with the output prefix
# <build folder>/<target> as its first argument.
function(vd_screen_program target)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    # The toolkit's screen programs share their checks (colours on the screen, the Roboto faces) with these.
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/toolkit/screens)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    find_program(XVFB_RUN xvfb-run)
    if(XVFB_RUN)
        add_test(NAME ${target}_on_xvfb
                 COMMAND ${XVFB_RUN} -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${target}>
                         ${CMAKE_CURRENT_BINARY_DIR}/${target})
        set_tests_properties(${target}_on_xvfb PROPERTIES RESOURCE_LOCK xvfb ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 60)
    endif()
endfunction()

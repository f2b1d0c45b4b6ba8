# Shared warnings and defines for every target of the project.
add_library(orv_options INTERFACE)
target_compile_options(orv_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(orv_options INTERFACE
    QT_USE_QSTRINGBUILDER
    QT_NO_URL_CAST_FROM_STRING
    QT_DISABLE_DEPRECATED_BEFORE=0x060000)

# orv_add_library(<target> <STATIC|INTERFACE> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per code folder; its folder's parent is the include root,
# so code includes "platform/paths.h", "common/...", and so on.
function(orv_add_library target kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    if(kind STREQUAL "INTERFACE")
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
        return()
    endif()
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE orv_options ${ARG_PRIVATE_LIBS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# orv_add_test(<name> LABEL <folder> SOURCES ... [LIBS ...] [ENV k=v ...] [TIMEOUT s] [RUN_SERIAL]
#              [WRAPPER command ...])
# One Qt Test program run by ctest, labelled with its code folder. Each test gets its own
# scratch root: the platform layer maps every special folder below ORVANE_ROOT, and the
# XDG variables point into it, so no test touches the real home or system folders.
# Each test also keeps a stored sign-in under its own credential-store name.
function(orv_add_test name)
    cmake_parse_arguments(ARG "RUN_SERIAL" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV;WRAPPER" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "orv_add_test(${name}) needs a LABEL")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE orv_options orv_testsupport Qt6::Test ${ARG_LIBS})
    # WRAPPER runs the test through another command (a display server, for instance).
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
    _orv_test_properties(${name} "${ARG_LABEL}" "${ARG_TIMEOUT}" "${ARG_RUN_SERIAL}" "${ARG_ENV}")
endfunction()

# orv_add_test_run(<name> PROGRAM <test target> LABEL <folder> [ENV k=v ...] [TIMEOUT s])
# One more run of a test program of orv_add_test, under another name, with a scratch root of
# its own and further environment.
function(orv_add_test_run name)
    cmake_parse_arguments(ARG "" "PROGRAM;LABEL;TIMEOUT" "ENV" ${ARGN})
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${ARG_PROGRAM}>)
    _orv_test_properties(${name} "${ARG_LABEL}" "${ARG_TIMEOUT}" "" "${ARG_ENV}")
endfunction()

function(_orv_test_properties name ARG_LABEL ARG_TIMEOUT ARG_RUN_SERIAL ARG_ENV)
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "test ${name} needs a LABEL")
    endif()
    set(root "${CMAKE_BINARY_DIR}/testroot/${name}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABEL}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "ORVANE_ROOT=${root};HOME=${root}/home;XDG_DATA_HOME=${root}/home/.local/share;XDG_CONFIG_HOME=${root}/home/.config;XDG_CACHE_HOME=${root}/home/.cache;XDG_CONFIG_DIRS=${root}/etc/xdg;QT_QPA_PLATFORM=offscreen;ORV_TEST_ROOT=${root};ORV_CREDENTIAL_SERVICE=Orvane Raduziver test ${name};${ARG_ENV}")
    if(ARG_RUN_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()

# orv_add_fuzzer(<name> SOURCES ... [LIBS ...])
# A libFuzzer target, built only in the fuzzing build (-DORV_FUZZ=ON with clang, see
# scripts/test-fuzz). Seed inputs live in corpus/<name>/ beside the file that calls this.
function(orv_add_fuzzer name)
    if(NOT ORV_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE orv_options ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    add_dependencies(orv_fuzzers ${name})
    set_property(GLOBAL APPEND PROPERTY ORV_FUZZERS "${name}|${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
endfunction()

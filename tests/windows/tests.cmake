# The tests of the Windows build, run on this machine under Wine: the unit tests,
# cross-compiled with GoogleTest built from Debian's sources, and the end-to-end suite of
# the Linux build driving quorvel.exe through Wine.

set(QUORVEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built with the cross compiler")
set(QUORVEL_HOST_E2E_TESTS ${PROJECT_SOURCE_DIR}/build/dev/tests/quorvel_e2e_tests CACHE FILEPATH
    "The end-to-end test binary of a Linux build, which runs quorvel.exe under Wine")
set(QUORVEL_WINE_SHARDS 8 CACHE STRING "Parallel pieces each suite is split into under Wine")

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUORVEL_GTEST_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB_RECURSE quorvel_unit_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*_test.cpp)
list(FILTER quorvel_unit_test_sources EXCLUDE REGEX "_(linux|posix)_test\\.cpp$")
# These build their fixtures with POSIX calls (links, FIFOs, modes, a pseudo-terminal);
# fs_windows_test.cpp checks the Windows file system calls instead of fs_test.cpp;
# what they check above the platform layer is the same code on Windows, and the
# end-to-end suite below covers the Windows file system and console.
list(FILTER quorvel_unit_test_sources EXCLUDE REGEX
     "/src/(platform/fs|scan/(walk|scan|scan_out_of_memory|content)|store/(sqlite|sqlite_store|database_path)|main/(help|usage_error|styling))_test\\.cpp$")
# The fuzz replays share their checks with the libFuzzer targets, which are built for
# Linux alone and feed byte strings as command-line words.
list(FILTER quorvel_unit_test_sources EXCLUDE REGEX "_fuzz_regression_test\\.cpp$")

# Of the test helpers, only the terminal screen model is free of POSIX calls.
add_executable(quorvel_tests ${quorvel_unit_test_sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/screen.cpp)
target_include_directories(quorvel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
# Wine reaches this machine's files through its drive for "/", so the path serves as it is.
target_compile_definitions(quorvel_tests PRIVATE QUORVEL_FUZZ_DIR="${PROJECT_SOURCE_DIR}/fuzz")
target_link_libraries(quorvel_tests PRIVATE quorvel_core SQLite::SQLite3 GTest::gtest_main
                      GTest::gmock)

# Prints the system's message for an error code, so that the end-to-end tests compute the
# texts Windows (or Wine) gives instead of copying them.
add_executable(quorvel_os_message ${CMAKE_CURRENT_LIST_DIR}/os_message.cpp)
target_link_libraries(quorvel_os_message PRIVATE quorvel_core)
set_target_properties(quorvel_os_message PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(NOT QUORVEL_WINE)
  message(WARNING "Wine not found: the Windows tests cannot run here")
  return()
endif()

# One private Wine prefix, started once: the first start of a prefix takes many seconds,
# and a server kept alive between programs makes each start take a fraction of one.
get_filename_component(quorvel_wine_dir ${QUORVEL_WINE} DIRECTORY)
find_program(QUORVEL_WINESERVER NAMES wineserver HINTS ${quorvel_wine_dir} /usr/lib/wine)
find_program(QUORVEL_WINEBOOT NAMES wineboot HINTS ${quorvel_wine_dir})
set(quorvel_wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(quorvel_wine_env WINEPREFIX=${quorvel_wine_prefix} WINEDEBUG=-all)
# A server left running by an earlier run may not be a persistent one: it is replaced.
# The server and the services it starts outlive this test, so they must not hold its
# output open, or the test would never end.
set(quorvel_wine_start
    "mkdir -p '${quorvel_wine_prefix}'"
    "('${QUORVEL_WINESERVER}' -k 2>/dev/null || true)"
    "'${QUORVEL_WINESERVER}' -w"
    "'${QUORVEL_WINESERVER}' -p300 </dev/null >/dev/null 2>&1"
    "'${QUORVEL_WINE}' wineboot --init </dev/null >/dev/null 2>&1")
list(JOIN quorvel_wine_start " && " quorvel_wine_start)
add_test(NAME wine_start COMMAND sh -c "${quorvel_wine_start}")
add_test(NAME wine_stop COMMAND sh -c "'${QUORVEL_WINESERVER}' -k || true")
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600
                     ENVIRONMENT "${quorvel_wine_env}")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${quorvel_wine_env}")

math(EXPR quorvel_last_shard "${QUORVEL_WINE_SHARDS} - 1")
foreach(shard RANGE ${quorvel_last_shard})
  set(shard_env GTEST_TOTAL_SHARDS=${QUORVEL_WINE_SHARDS} GTEST_SHARD_INDEX=${shard})
  add_test(NAME unit_under_wine_${shard} COMMAND quorvel_tests)
  set_tests_properties(unit_under_wine_${shard} PROPERTIES FIXTURES_REQUIRED wine
                       ENVIRONMENT "${quorvel_wine_env};${shard_env}")
  add_test(NAME e2e_under_wine_${shard} COMMAND ${QUORVEL_HOST_E2E_TESTS})
  set_tests_properties(e2e_under_wine_${shard} PROPERTIES FIXTURES_REQUIRED wine
                       ENVIRONMENT "${quorvel_wine_env};${shard_env};QUORVEL_TEST_RUNNER=${QUORVEL_WINE};QUORVEL_TEST_BINARY=$<TARGET_FILE:quorvel>")
endforeach()

# The platform layer: exactly one backend is built, chosen here rather than by globbing,
# since every backend defines the same functions. "posix" is the plain POSIX backend for
# Unix systems other than Linux; it builds and passes the tests on Linux too. A file
# without a _linux, _posix or _windows suffix holds portable code and is always built.
if(WIN32)
  set(quorvel_default_platform windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(quorvel_default_platform linux)
else()
  set(quorvel_default_platform posix)
endif()
set(QUORVEL_PLATFORM ${quorvel_default_platform} CACHE STRING
    "Platform backend: linux, posix (plain POSIX) or windows")
set_property(CACHE QUORVEL_PLATFORM PROPERTY STRINGS linux posix windows)

set(quorvel_platform_dir ${PROJECT_SOURCE_DIR}/src/platform)
set(quorvel_platform_posix_common_sources
    ${quorvel_platform_dir}/clock_posix.cpp
    ${quorvel_platform_dir}/fs_posix.cpp
    ${quorvel_platform_dir}/handle_posix.cpp
    ${quorvel_platform_dir}/interrupt_posix.cpp
    ${quorvel_platform_dir}/limits_posix.cpp
    ${quorvel_platform_dir}/native_string_posix.cpp
    ${quorvel_platform_dir}/os_error_posix.cpp
    ${quorvel_platform_dir}/path_posix.cpp
    ${quorvel_platform_dir}/process_posix.cpp
    ${quorvel_platform_dir}/streams_posix.cpp
    ${quorvel_platform_dir}/terminal_posix.cpp
    ${quorvel_platform_dir}/thread_posix.cpp)

if(QUORVEL_PLATFORM STREQUAL "linux")
  set(quorvel_platform_sources ${quorvel_platform_posix_common_sources}
      ${quorvel_platform_dir}/handle_table_linux.cpp
      ${quorvel_platform_dir}/listing_linux.cpp
      ${quorvel_platform_dir}/machine_linux.cpp
      ${quorvel_platform_dir}/memory_linux.cpp)
elseif(QUORVEL_PLATFORM STREQUAL "posix")
  set(quorvel_platform_sources ${quorvel_platform_posix_common_sources}
      ${quorvel_platform_dir}/handle_table_posix.cpp
      ${quorvel_platform_dir}/listing_posix.cpp
      ${quorvel_platform_dir}/machine_posix.cpp
      ${quorvel_platform_dir}/memory_posix.cpp)
elseif(QUORVEL_PLATFORM STREQUAL "windows")
  set(quorvel_platform_sources
      ${quorvel_platform_dir}/clock_windows.cpp
      ${quorvel_platform_dir}/fs_windows.cpp
      ${quorvel_platform_dir}/handle_table_windows.cpp
      ${quorvel_platform_dir}/handle_windows.cpp
      ${quorvel_platform_dir}/interrupt_windows.cpp
      ${quorvel_platform_dir}/limits_windows.cpp
      ${quorvel_platform_dir}/listing_windows.cpp
      ${quorvel_platform_dir}/memory_windows.cpp
      ${quorvel_platform_dir}/native_string_windows.cpp
      ${quorvel_platform_dir}/os_error_windows.cpp
      ${quorvel_platform_dir}/path_windows.cpp
      ${quorvel_platform_dir}/process_windows.cpp
      ${quorvel_platform_dir}/streams_windows.cpp
      ${quorvel_platform_dir}/terminal_windows.cpp
      ${quorvel_platform_dir}/thread_windows.cpp)
  # ntdll for the native directory calls, shell32 for splitting the command line.
  set(quorvel_platform_libraries ntdll shell32)
else()
  message(FATAL_ERROR "QUORVEL_PLATFORM must be linux, posix or windows, not '${QUORVEL_PLATFORM}'")
endif()

file(GLOB quorvel_platform_portable_sources CONFIGURE_DEPENDS ${quorvel_platform_dir}/*.cpp)
list(FILTER quorvel_platform_portable_sources EXCLUDE REGEX "_(test|linux|posix|windows)\\.cpp$")
list(APPEND quorvel_platform_sources ${quorvel_platform_portable_sources})

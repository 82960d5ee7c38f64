# One INTERFACE target carries the language standard and the warning set, so every
# target of the project compiles under the same rules.
add_library(quorvel_options INTERFACE)
target_compile_features(quorvel_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(quorvel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
option(QUORVEL_WERROR "Treat warnings as errors" OFF)
if(QUORVEL_WERROR)
  target_compile_options(quorvel_options INTERFACE -Werror)
endif()
# GCC 12 reports impossible overlaps in std::string's own code when a literal is added to a
# temporary string at -O2 (a known false positive of that release); it says nothing about
# our code, so it is silenced for that compiler alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quorvel_options INTERFACE -Wno-restrict)
endif()
# Invariants that guard memory abort at the fault in the builds made to find faults; a
# release build handles them as failures of the run instead.
option(QUORVEL_ASSERTIONS "Check internal invariants and abort where one fails" OFF)
if(QUORVEL_ASSERTIONS)
  target_compile_definitions(quorvel_options INTERFACE QUORVEL_ASSERTIONS)
endif()

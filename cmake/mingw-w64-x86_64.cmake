# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain. The posix-thread
# variant is the one whose C++ runtime has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quorvel_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${quorvel_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quorvel_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${quorvel_mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${quorvel_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libgcc, libstdc++ or winpthread DLL to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built programs run here under Wine (tests, and the discovery of test names).
find_program(QUORVEL_WINE NAMES wine wine64)
if(QUORVEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_WINE})
endif()

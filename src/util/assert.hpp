#pragma once

// Invariants that guard memory, checked in the dev, asan and tsan builds: a failure there
// stops the program at the fault instead of letting it write past a buffer. Release
// builds leave the check to the code's own handling, which keeps every exit 0, 1 or 2.

#if defined(QUORVEL_ASSERTIONS)
#include <cstdio>
#include <cstdlib>
#define QUORVEL_ASSERT(condition)                                                            \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
#else
#define QUORVEL_ASSERT(condition) \
  do {                            \
  } while (false)
#endif

// A broken property names its file and line before the trap, so that a crash
// reads at once.
#pragma once

#include <cstdio>

#define require(ok)                                                        \
  do {                                                                     \
    if (!(ok)) {                                                           \
      std::fprintf(stderr, "%s: line %d: %s\n", __FILE__, __LINE__, #ok); \
      __builtin_trap();                                                    \
    }                                                                      \
  } while (0)

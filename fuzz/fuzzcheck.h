// FUZZ_CHECK: a broken promise of the code under test, recorded by libFuzzer as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise of the code under test: libFuzzer records the input that
// led here as a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

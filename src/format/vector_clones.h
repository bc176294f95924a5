// Hot loops that vectorise well are built twice on x86-64: once for the baseline instruction
// set and once for processors with AVX2, and the loader picks the build the processor can run.
// Only integer loops and loops without reassociated floating point take this: both builds
// compute exactly the same values, so the output does not depend on the processor.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define VELK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELK_VECTOR_CLONES
#endif

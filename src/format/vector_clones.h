// Hot loops are built twice on x86-64: once for the baseline instruction set and once for the
// x86-64-v3 level (AVX2, BMI2, LZCNT), and the loader picks the build the processor can run.
// Only integer loops take this (the build forbids contraction into fused multiply-adds in any
// case): both builds compute exactly the same values, so the output does not depend on the
// processor.
#pragma once

// Not under ThreadSanitizer: the clones' resolvers run, instrumented, before its runtime is up.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11 && \
    !defined(__SANITIZE_THREAD__)
#define VELK_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VELK_VECTOR_CLONES
#endif

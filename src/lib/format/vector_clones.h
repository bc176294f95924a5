// Hot loops are built three times on x86-64: for the baseline instruction set, the x86-64-v3
// level (AVX2, BMI2, LZCNT) and the x86-64-v4 level (AVX-512 F, BW, CD, DQ, VL), and the loader
// picks the highest build the processor can run. The v4 build halves the instructions of the
// integer loops even where the processor splits a 512-bit operation in two.
// Only integer loops take this (the build forbids contraction into fused multiply-adds in any
// case): all builds compute exactly the same values, so the output does not depend on the
// processor.
#pragma once

// Not under ThreadSanitizer: the clones' resolvers run, instrumented, before its runtime is up.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 11 && \
    !defined(__SANITIZE_THREAD__)
#define VELK_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VELK_VECTOR_CLONES
#endif

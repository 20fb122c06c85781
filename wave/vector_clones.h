#pragma once

// Marks a hot loop to be compiled once per processor level, the best one picked when the program
// starts: AVX-512, AVX2, and the x86-64 baseline that every processor runs. A build may define it
// empty to have the baseline only (a test build does, to check the loops this machine never picks).
// The thread-sanitizer build has the baseline only: the loader runs the function that picks a clone
// before the sanitizer's runtime is ready, and the instrumented picker then crashes.
#ifndef WAVELOOP_VECTOR_CLONES
#if defined(__SANITIZE_THREAD__)
#define WAVELOOP_VECTOR_CLONES
#else
#define WAVELOOP_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
#endif

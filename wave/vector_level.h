#pragma once

#include <vector>

// The instruction sets the hand-written effect kernels come in. Each level needs the ones before it
// on the processor: Avx2 needs AVX2, Avx512 needs AVX-512 F, BW, DQ, VL and VBMI (its byte
// permutes); a processor with AVX-512 but no VBMI runs the Avx2 kernels.
enum class VectorLevel { Plain, Avx2, Avx512 };

// The best level this processor runs (Plain in a build made for the x86-64 baseline only).
VectorLevel BestVectorLevel();

// Every level this processor runs, Plain first: for checking each kernel against the plain one.
std::vector<VectorLevel> UsableVectorLevels();

const char* VectorLevelName(VectorLevel level);

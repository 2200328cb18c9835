#pragma once

// Included before every source file that may use the vector intrinsics, when the compiler is GCC 12
// or older (see CMakeLists.txt). GCC 12's AVX-512 intrinsic headers build their "don't care" inputs
// from a deliberately uninitialised variable, and once such an intrinsic is inlined into our code
// the compiler reports that variable as used uninitialised, at a line of its own header. The
// headers are read here once, with only those two warnings silenced and only for their own lines:
// the same warnings stay on for every line of ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

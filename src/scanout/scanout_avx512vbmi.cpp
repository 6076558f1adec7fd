// The scan-out kernels over 512-bit vectors with VBMI's permutes of bytes
// across the vector beside AVX-512 BW: a row all on the key is made R, G, B
// bytes or words from its channels in two permutes, with no colours made
// first. This unit alone is compiled for them, and includes nothing that
// another unit may also compile: the CPU that runs its code is one that
// SupportedScanoutPath found it runs on.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own AVX-512 intrinsics start from undefined vectors, which its
// warning takes for uninitialised ones (its bug 105593).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "scanout/scanout.h"

namespace scanout {
namespace {

#define ZEL_SCANOUT_BYTE_PERMUTE 1
#include "scanout/scanout_avx512_isa.h"
#include "scanout/scanout_vector.h"

} // namespace

const ScanoutKernels SCANOUT_AVX512VBMI_KERNELS = KERNELS;

} // namespace scanout

// The scan-out kernels over 512-bit vectors: AVX-512 with its byte and word
// instructions (BW). This unit alone is compiled for them, and includes
// nothing that another unit may also compile: the CPU that runs its code is
// one that SupportedScanoutPath found it runs on.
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

#define ZEL_SCANOUT_BYTE_PERMUTE 0
#include "scanout/scanout_avx512_isa.h"
#include "scanout/scanout_vector.h"

} // namespace

const ScanoutKernels SCANOUT_AVX512_KERNELS = KERNELS;

} // namespace scanout

// The scan-out kernels over 128-bit vectors: SSE4.1 (and the SSSE3 byte
// shuffle). This unit alone is compiled for SSE4.1, and includes nothing
// that another unit may also compile: the CPU that runs its code is one
// that SupportedScanoutPath found it runs on.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "scanout/scanout.h"

namespace scanout {
namespace {

#define ZEL_OP static inline __attribute__((always_inline))

struct Isa {
    typedef __m128i V;
    // No byte permute across the vector: colours are made whole first.
    static constexpr bool BYTE_PERMUTE = false;
    static constexpr uint32_t LANES = 4;

    ZEL_OP V Load(const void *from) { return _mm_loadu_si128(static_cast<const __m128i *>(from)); }
    ZEL_OP void Store(void *to, V v) { _mm_storeu_si128(static_cast<__m128i *>(to), v); }
    ZEL_OP V Set1(uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
    ZEL_OP V PerLane(__m128i v) { return v; }

    ZEL_OP V And(V a, V b) { return _mm_and_si128(a, b); }
    ZEL_OP V Or(V a, V b) { return _mm_or_si128(a, b); }
    template <int N> ZEL_OP V Shl(V a) { return _mm_slli_epi32(a, N); }
    template <int N> ZEL_OP V Shr(V a) { return _mm_srli_epi32(a, N); }
    template <int N> ZEL_OP V Shl16(V a) { return _mm_slli_epi16(a, N); }
    template <int N> ZEL_OP V Shr16(V a) { return _mm_srli_epi16(a, N); }
    template <int N> ZEL_OP V Sar16(V a) { return _mm_srai_epi16(a, N); }
    ZEL_OP V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    ZEL_OP V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    ZEL_OP V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
    // Unsigned bytes times signed bytes, each lane's two products summed.
    ZEL_OP V MaddBytes(V bytes, V weights) { return _mm_maddubs_epi16(bytes, weights); }
    ZEL_OP V UnpackLow8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    ZEL_OP V UnpackLow16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    ZEL_OP V UnpackHigh16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    // Each 128 bits moved down by N bytes.
    template <int N> ZEL_OP V ShiftBytesDown(V a) { return _mm_srli_si128(a, N); }
    ZEL_OP V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    ZEL_OP V PackUnsigned(V a, V b) { return _mm_packus_epi16(a, b); }
    ZEL_OP V Shuffle(V a, V mask) { return _mm_shuffle_epi8(a, mask); }
    ZEL_OP V Equal(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    ZEL_OP bool All(V mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
    ZEL_OP V Select(V mask, V whereSet, V elsewhere) { return _mm_blendv_epi8(elsewhere, whereSet, mask); }

    ZEL_OP V Gather(const uint32_t *from, V offsets) {
        return _mm_setr_epi32(static_cast<int>(from[_mm_extract_epi32(offsets, 0)]),
                              static_cast<int>(from[_mm_extract_epi32(offsets, 1)]),
                              static_cast<int>(from[_mm_extract_epi32(offsets, 2)]),
                              static_cast<int>(from[_mm_extract_epi32(offsets, 3)]));
    }

    // Every lane of a below n, unsigned.
    ZEL_OP bool AllBelow(V a, uint32_t n) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_min_epu32(a, Set1(n - 1)), a)) == 0xFFFF;
    }
    // Lanes of v chosen by lanes of at, each below 4.
    ZEL_OP V Permute(V v, V at) {
        return _mm_shuffle_epi8(
            v, _mm_add_epi32(_mm_mullo_epi32(at, _mm_set1_epi32(0x04040404)), _mm_set1_epi32(0x03020100)));
    }

    // Four pixels of BYTES bytes, each in a lane of its own, read exactly.
    template <uint32_t BYTES> ZEL_OP V Raw(const uint8_t *from) {
        if constexpr (BYTES == 1) {
            uint32_t four;
            memcpy(&four, from, 4);
            return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(four)));
        } else if constexpr (BYTES == 2) {
            return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from)));
        } else if constexpr (BYTES == 3) {
            uint32_t last;
            memcpy(&last, from + 8, 4);
            const V twelve = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from)),
                                                _mm_cvtsi32_si128(static_cast<int>(last)));
            return _mm_shuffle_epi8(twelve, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
        } else {
            return Load(from);
        }
    }

    // Colours of eight pixels, four in each, already in order.
    ZEL_OP void InOrder(V &, V &) {}

    // Twelve bytes of R, G, B at the bottom; all sixteen stored.
    ZEL_OP void StorePacked(uint8_t *to, V packed) { Store(to, packed); }
};

#undef ZEL_OP

#include "scanout/scanout_vector.h"

} // namespace

const ScanoutKernels SCANOUT_SSE41_KERNELS = KERNELS;

} // namespace scanout

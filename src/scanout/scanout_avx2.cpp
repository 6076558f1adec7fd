// The scan-out kernels over 256-bit vectors: AVX2. This unit alone is
// compiled for AVX2, and includes nothing that another unit may also
// compile: the CPU that runs its code is one that SupportedScanoutPath found
// it runs on.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "scanout/scanout.h"

namespace scanout {
namespace {

#define ZEL_OP static inline __attribute__((always_inline))

struct Isa {
    typedef __m256i V;
    // No byte permute across the vector: colours are made whole first.
    static constexpr bool BYTE_PERMUTE = false;
    static constexpr uint32_t LANES = 8;

    ZEL_OP V Load(const void *from) { return _mm256_loadu_si256(static_cast<const __m256i *>(from)); }
    ZEL_OP void Store(void *to, V v) { _mm256_storeu_si256(static_cast<__m256i *>(to), v); }
    ZEL_OP V Set1(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
    ZEL_OP V PerLane(__m128i v) { return _mm256_broadcastsi128_si256(v); }

    ZEL_OP V And(V a, V b) { return _mm256_and_si256(a, b); }
    ZEL_OP V Or(V a, V b) { return _mm256_or_si256(a, b); }
    template <int N> ZEL_OP V Shl(V a) { return _mm256_slli_epi32(a, N); }
    template <int N> ZEL_OP V Shr(V a) { return _mm256_srli_epi32(a, N); }
    template <int N> ZEL_OP V Shl16(V a) { return _mm256_slli_epi16(a, N); }
    template <int N> ZEL_OP V Shr16(V a) { return _mm256_srli_epi16(a, N); }
    template <int N> ZEL_OP V Sar16(V a) { return _mm256_srai_epi16(a, N); }
    ZEL_OP V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    ZEL_OP V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    ZEL_OP V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    // Unsigned bytes times signed bytes, each lane's two products summed.
    ZEL_OP V MaddBytes(V bytes, V weights) { return _mm256_maddubs_epi16(bytes, weights); }
    ZEL_OP V UnpackLow8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    ZEL_OP V UnpackLow16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    ZEL_OP V UnpackHigh16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    // Each 128 bits moved down by N bytes.
    template <int N> ZEL_OP V ShiftBytesDown(V a) { return _mm256_srli_si256(a, N); }
    ZEL_OP V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    ZEL_OP V PackUnsigned(V a, V b) { return _mm256_packus_epi16(a, b); }
    ZEL_OP V Shuffle(V a, V mask) { return _mm256_shuffle_epi8(a, mask); }
    ZEL_OP V Equal(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    ZEL_OP bool All(V mask) { return _mm256_movemask_epi8(mask) == -1; }
    ZEL_OP V Select(V mask, V whereSet, V elsewhere) { return _mm256_blendv_epi8(elsewhere, whereSet, mask); }

    ZEL_OP V Gather(const uint32_t *from, V offsets) {
        return _mm256_i32gather_epi32(reinterpret_cast<const int *>(from), offsets, 4);
    }

    // Every lane of a below n, unsigned.
    ZEL_OP bool AllBelow(V a, uint32_t n) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(a, Set1(n - 1)), a)) == -1;
    }
    // Lanes of v chosen by lanes of at, each below 8.
    ZEL_OP V Permute(V v, V at) { return _mm256_permutevar8x32_epi32(v, at); }

    // Eight pixels of BYTES bytes, each in a lane of its own, read exactly.
    template <uint32_t BYTES> ZEL_OP V Raw(const uint8_t *from) {
        if constexpr (BYTES == 1) {
            return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(from)));
        } else if constexpr (BYTES == 2) {
            return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
        } else if constexpr (BYTES == 3) {
            // Bytes 0-15 and 8-23, the second moved down to start at byte
            // 12: each half's twelve at its bottom.
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            const __m128i high = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 8)), 4);
            return _mm256_shuffle_epi8(_mm256_set_m128i(high, low),
                                       PerLane(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)));
        } else {
            return Load(from);
        }
    }

    // Colours of sixteen pixels put in order: pixels 0-3 and 8-11 in first,
    // 4-7 and 12-15 in second, as the 16-bit lanes' unpacking leaves them.
    ZEL_OP void InOrder(V &first, V &second) {
        const V a = _mm256_permute2x128_si256(first, second, 0x20);
        second = _mm256_permute2x128_si256(first, second, 0x31);
        first = a;
    }

    // Twelve bytes of R, G, B at the bottom of each half, made 24 at the
    // bottom of the vector; all 32 stored.
    ZEL_OP void StorePacked(uint8_t *to, V packed) {
        Store(to, _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7)));
    }
};

#undef ZEL_OP

#include "scanout/scanout_vector.h"

} // namespace

const ScanoutKernels SCANOUT_AVX2_KERNELS = KERNELS;

} // namespace scanout

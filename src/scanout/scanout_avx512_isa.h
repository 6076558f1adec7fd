// The operations of the scan-out kernels over 512-bit vectors, AVX-512
// with its byte and word instructions (BW), for the units compiled for them
// (scanout_avx512.cpp; scanout_avx512vbmi.cpp, where ZEL_SCANOUT_BYTE_PERMUTE
// is 1, with VBMI's permutes of bytes across the vector too). Included by
// those units only, after <immintrin.h>, inside an unnamed namespace.

#define ZEL_OP static inline __attribute__((always_inline))

struct Isa {
    typedef __m512i V;
    static constexpr uint32_t LANES = 16;
    static constexpr bool BYTE_PERMUTE = ZEL_SCANOUT_BYTE_PERMUTE;

    ZEL_OP V Load(const void *from) { return _mm512_loadu_si512(from); }
    ZEL_OP void Store(void *to, V v) { _mm512_storeu_si512(to, v); }
    ZEL_OP V Set1(uint32_t value) { return _mm512_set1_epi32(static_cast<int>(value)); }
    ZEL_OP V PerLane(__m128i v) { return _mm512_broadcast_i32x4(v); }

    ZEL_OP V And(V a, V b) { return _mm512_and_si512(a, b); }
    ZEL_OP V Or(V a, V b) { return _mm512_or_si512(a, b); }
    template <int N> ZEL_OP V Shl(V a) { return _mm512_slli_epi32(a, N); }
    template <int N> ZEL_OP V Shr(V a) { return _mm512_srli_epi32(a, N); }
    template <int N> ZEL_OP V Shl16(V a) { return _mm512_slli_epi16(a, N); }
    template <int N> ZEL_OP V Shr16(V a) { return _mm512_srli_epi16(a, N); }
    template <int N> ZEL_OP V Sar16(V a) { return _mm512_srai_epi16(a, N); }
    ZEL_OP V Sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    ZEL_OP V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    ZEL_OP V Mul16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    // Unsigned bytes times signed bytes, each lane's two products summed.
    ZEL_OP V MaddBytes(V bytes, V weights) { return _mm512_maddubs_epi16(bytes, weights); }
    ZEL_OP V UnpackLow8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    ZEL_OP V UnpackLow16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
    ZEL_OP V UnpackHigh16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
    // Each 128 bits moved down by N bytes.
    template <int N> ZEL_OP V ShiftBytesDown(V a) { return _mm512_bsrli_epi128(a, N); }
    ZEL_OP V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    ZEL_OP V PackUnsigned(V a, V b) { return _mm512_packus_epi16(a, b); }
    ZEL_OP V Shuffle(V a, V mask) { return _mm512_shuffle_epi8(a, mask); }
    ZEL_OP __mmask16 Equal(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
    ZEL_OP bool All(__mmask16 mask) { return mask == 0xFFFF; }
    ZEL_OP V Select(__mmask16 mask, V whereSet, V elsewhere) {
        return _mm512_mask_blend_epi32(mask, elsewhere, whereSet);
    }

    ZEL_OP V Gather(const uint32_t *from, V offsets) { return _mm512_i32gather_epi32(offsets, from, 4); }

    // Every lane of a below n, unsigned.
    ZEL_OP bool AllBelow(V a, uint32_t n) { return _mm512_cmplt_epu32_mask(a, Set1(n)) == 0xFFFF; }
    // Lanes of v chosen by lanes of at, each below 16.
    ZEL_OP V Permute(V v, V at) { return _mm512_permutexvar_epi32(at, v); }

    // Sixteen pixels of BYTES bytes, each in a lane of its own, read exactly.
    template <uint32_t BYTES> ZEL_OP V Raw(const uint8_t *from) {
        if constexpr (BYTES == 1) {
            return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
        } else if constexpr (BYTES == 2) {
            return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(from)));
        } else if constexpr (BYTES == 3) {
            // 48 bytes, a masked load; each twelve moved to the bottom of a
            // 128 bits of its own.
            const V bytes = _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, from);
            const V spread =
                _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0), bytes);
            return _mm512_shuffle_epi8(spread,
                                       PerLane(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)));
        } else {
            return Load(from);
        }
    }

    // Colours of 32 pixels put in order: each 128 bits of first holds four
    // (0-3, 8-11, 16-19, 24-27), as the 16-bit lanes' unpacking leaves them,
    // and second the four after those.
    ZEL_OP void InOrder(V &first, V &second) {
        const V a = _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second);
        second = _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second);
        first = a;
    }

#if ZEL_SCANOUT_BYTE_PERMUTE
    // A byte of r, g and b's pixel j of each 128 bits' eight, as
    // PackUnsigned(r, g) and PackUnsigned(b, b) hold them: for pixel q, at
    // 16 (q / 8) + q % 8, 8 further for green, and blue in the second.
    static constexpr uint8_t ChannelByte(uint32_t q, uint32_t channel) {
        const uint32_t at = 16 * (q / 8) + q % 8;
        return static_cast<uint8_t>(channel == 0 ? at : channel == 1 ? at + 8 : 64 + at);
    }

    // Whether the 32 words at p are all word.
    ZEL_OP bool AllWordsAre(const uint8_t *p, uint32_t word) {
        return _mm512_cmpeq_epi16_mask(Load(p), _mm512_set1_epi16(static_cast<short>(word))) == 0xFFFFFFFFu;
    }

    // Whether the 32 words of 4 bytes at p all hold colour in their low
    // three bytes: the second 16 compared under the first 16's answer.
    ZEL_OP bool AllColoursAre(const uint8_t *p, uint32_t colour) {
        const V bits = Set1(0xFFFFFF), wanted = Set1(colour);
        const __mmask16 first = _mm512_cmpeq_epi32_mask(And(Load(p), bits), wanted);
        return _mm512_mask_cmpeq_epi32_mask(first, And(Load(p + 64), bits), wanted) == 0xFFFF;
    }

    // The channels of 32 pixels, saturated, as 96 bytes of R, G, B.
    ZEL_OP void StoreRgb(uint8_t *to, V r, V g, V b) {
        struct Indices {
            alignas(64) uint8_t bytes[128];
            constexpr Indices() : bytes() {
                for (uint32_t o = 0; o < 96; ++o) {
                    bytes[o] = ChannelByte(o / 3, o % 3);
                }
            }
        };
        static constexpr Indices INDICES;
        const V rg = _mm512_packus_epi16(r, g), bb = _mm512_packus_epi16(b, b);
        Store(to, _mm512_permutex2var_epi8(rg, Load(INDICES.bytes), bb));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 64),
                            _mm512_castsi512_si256(_mm512_permutex2var_epi8(rg, Load(INDICES.bytes + 64), bb)));
    }

    // The same as 32 words 0x00RRGGBB: from PackUnsigned(b, g) and
    // PackUnsigned(r, 0), B, G, R and one of the zero bytes each.
    ZEL_OP void StoreWords(uint8_t *to, V r, V g, V b) {
        struct Indices {
            alignas(64) uint8_t bytes[128];
            constexpr Indices() : bytes() {
                for (uint32_t q = 0; q < 32; ++q) {
                    const uint8_t at = static_cast<uint8_t>(16 * (q / 8) + q % 8);
                    bytes[4 * q] = at;
                    bytes[4 * q + 1] = static_cast<uint8_t>(at + 8);
                    bytes[4 * q + 2] = static_cast<uint8_t>(64 + at);
                    bytes[4 * q + 3] = 64 + 8;
                }
            }
        };
        static constexpr Indices INDICES;
        const V bg = _mm512_packus_epi16(b, g), r0 = _mm512_packus_epi16(r, _mm512_setzero_si512());
        Store(to, _mm512_permutex2var_epi8(bg, Load(INDICES.bytes), r0));
        Store(to + 64, _mm512_permutex2var_epi8(bg, Load(INDICES.bytes + 64), r0));
    }
#endif

    // Twelve bytes of R, G, B at the bottom of each 128 bits, made 48 at the
    // bottom of the vector; all 64 stored.
    ZEL_OP void StorePacked(uint8_t *to, V packed) {
        Store(to, _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15),
                                           packed));
    }
};

#undef ZEL_OP

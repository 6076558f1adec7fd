// Conversion row by row through a path's kernels, and the reference that
// converts pixel by pixel.
//
// A row of any layout becomes a row of 4:2:2 Y, U and V (taken in place from
// planar pictures, else made in scratch rows), is converted into the
// surface's colour when it is in another, and is packed. Every kernel but
// the two packs is written once and compiled for each path's instructions,
// which the compiler vectorizes; the packs, which every 4:2:0 or 4:2:2
// picture in the surface's colour goes through alone, are written with each
// path's vectors by hand.
#include "convert.h"

#include <stddef.h>
#include <string.h>

#include <utility>
#include <vector>

#include "colour.h"
#include "cpu/cpu.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
#define PLAY_VECTORS 1
#else
#define PLAY_VECTORS 0
#endif

namespace play {
namespace {

#define PLAY_INLINE __attribute__((always_inline)) inline

const uint8_t *RowOf(const Picture &p, uint32_t plane, uint32_t row) {
    return p.plane[plane] + static_cast<ptrdiff_t>(row) * p.stride[plane];
}

// ---- Kernels, written once ----
// A 4:2:2 row: width Y samples, (width + 1) / 2 U and V samples.

// YUY2 pairs from x (even) on; an odd width's last pair repeats its pixel.
PLAY_INLINE void PackFrom(uint8_t *__restrict out, const uint8_t *__restrict y, const uint8_t *__restrict u,
                          const uint8_t *__restrict v, uint32_t x, uint32_t width) {
    for (; x + 1 < width; x += 2) {
        uint8_t *pair = out + 2 * x;
        pair[0] = y[x];
        pair[1] = u[x / 2];
        pair[2] = y[x + 1];
        pair[3] = v[x / 2];
    }
    if (x < width) {
        uint8_t *pair = out + 2 * x;
        pair[0] = pair[2] = y[x];
        pair[1] = u[x / 2];
        pair[3] = v[x / 2];
    }
}

// The same from an NV12 row of U V pairs.
PLAY_INLINE void PackNvFrom(uint8_t *__restrict out, const uint8_t *__restrict y, const uint8_t *__restrict uv,
                            uint32_t x, uint32_t width) {
    for (; x + 1 < width; x += 2) {
        uint8_t *pair = out + 2 * x;
        pair[0] = y[x];
        pair[1] = uv[x];
        pair[2] = y[x + 1];
        pair[3] = uv[x + 1];
    }
    if (x < width) {
        uint8_t *pair = out + 2 * x;
        pair[0] = pair[2] = y[x];
        pair[1] = uv[x];
        pair[3] = uv[x + 1];
    }
}

// A 4:4:4 chroma row into 4:2:2: each pair's average, rounded up.
PLAY_INLINE void Halve(uint8_t *__restrict out, const uint8_t *__restrict in, uint32_t width) {
    const uint32_t pairs = width / 2;
    for (uint32_t k = 0; k < pairs; ++k) {
        out[k] = static_cast<uint8_t>((in[2 * k] + in[2 * k + 1] + 1) >> 1);
    }
    if (width % 2 != 0) {
        out[pairs] = in[width - 1];
    }
}

PLAY_INLINE void Split(uint8_t *__restrict u, uint8_t *__restrict v, const uint8_t *__restrict uv, uint32_t pairs) {
    for (uint32_t k = 0; k < pairs; ++k) {
        u[k] = uv[2 * k];
        v[k] = uv[2 * k + 1];
    }
}

PLAY_INLINE void Unpack(uint8_t *__restrict y, uint8_t *__restrict u, uint8_t *__restrict v,
                        const uint8_t *__restrict yuyv, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        y[x] = yuyv[2 * x];
    }
    for (uint32_t k = 0; k < (width + 1) / 2; ++k) {
        u[k] = yuyv[4 * k + 1];
        v[k] = yuyv[4 * k + 3];
    }
}

PLAY_INLINE void Transform(uint8_t *__restrict yOut, uint8_t *__restrict uOut, uint8_t *__restrict vOut,
                           const uint8_t *__restrict y, const uint8_t *__restrict u, const uint8_t *__restrict v,
                           uint32_t width, const YuvToSurface &t) {
    // A pair at a time: its chroma's share of luma is worked out once.
    const uint32_t pairs = (width + 1) / 2;
    for (uint32_t k = 0; k < width / 2; ++k) {
        const int32_t chroma = ChromaInLuma(t, u[k], v[k]);
        yOut[2 * k] = SurfaceY(t, y[2 * k], chroma);
        yOut[2 * k + 1] = SurfaceY(t, y[2 * k + 1], chroma);
    }
    if (width % 2 != 0) {
        yOut[width - 1] = SurfaceY(t, y[width - 1], ChromaInLuma(t, u[pairs - 1], v[pairs - 1]));
    }
    for (uint32_t k = 0; k < pairs; ++k) {
        uOut[k] = SurfaceU(t, u[k], v[k]);
        vOut[k] = SurfaceV(t, u[k], v[k]);
    }
}

PLAY_INLINE void RgbToYuv(uint8_t *__restrict y, uint8_t *__restrict u, uint8_t *__restrict v,
                          const uint8_t *__restrict rgb, uint32_t width, RgbOrder o, const RgbToSurface &t) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t *p = rgb + x * o.bytes;
        y[x] = RgbY(t, p[o.r], p[o.g], p[o.b]);
    }
    for (uint32_t k = 0; k < (width + 1) / 2; ++k) {
        const uint8_t *a = rgb + 2 * k * o.bytes;
        const uint8_t *b = 2 * k + 1 < width ? a + o.bytes : a;
        const int32_t r = a[o.r] + b[o.r], g = a[o.g] + b[o.g], bl = a[o.b] + b[o.b];
        u[k] = RgbU(t, r, g, bl);
        v[k] = RgbV(t, r, g, bl);
    }
}

PLAY_INLINE void Store565(uint8_t *to, uint16_t word) {
    to[0] = static_cast<uint8_t>(word);
    to[1] = static_cast<uint8_t>(word >> 8);
}

// shift: 1 for chroma a pair shares, 0 for chroma of each pixel.
PLAY_INLINE void YuvTo565Row(uint8_t *__restrict out, const uint8_t *__restrict y, const uint8_t *__restrict u,
                             const uint8_t *__restrict v, uint32_t width, uint32_t shift, const YuvToRgb &t) {
    if (shift == 0) {
        for (uint32_t x = 0; x < width; ++x) {
            Store565(out + 2 * x, YuvTo565(t, y[x], ChromaOf(t, u[x], v[x])));
        }
        return;
    }
    for (uint32_t k = 0; k < width / 2; ++k) {
        const ChromaInRgb c = ChromaOf(t, u[k], v[k]);
        Store565(out + 4 * k, YuvTo565(t, y[2 * k], c));
        Store565(out + 4 * k + 2, YuvTo565(t, y[2 * k + 1], c));
    }
    if (width % 2 != 0) {
        Store565(out + 2 * (width - 1), YuvTo565(t, y[width - 1], ChromaOf(t, u[width / 2], v[width / 2])));
    }
}

PLAY_INLINE void RgbTo565Row(uint8_t *__restrict out, const uint8_t *__restrict rgb, uint32_t width, RgbOrder o) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t *p = rgb + x * o.bytes;
        Store565(out + 2 * x, Pack565(p[o.r], p[o.g], p[o.b]));
    }
}

// RGB 5-6-5 words into RGB24, as scan-out widens them.
PLAY_INLINE void Expand565(uint8_t *__restrict rgb, const uint8_t *__restrict in, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t word = in[2 * x] | static_cast<uint32_t>(in[2 * x + 1]) << 8;
        rgb[3 * x] = Expand5(word >> 11);
        rgb[3 * x + 1] = Expand6((word >> 5) & 0x3F);
        rgb[3 * x + 2] = Expand5(word & 0x1F);
    }
}

// A path's kernels.
struct Kernels {
    void (*pack)(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width);
    // The same with streaming stores where out lies on a 4-byte boundary,
    // and the fence that orders them before what follows.
    void (*packStream)(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width);
    void (*fence)();
    void (*packNv)(uint8_t *out, const uint8_t *y, const uint8_t *uv, uint32_t width);
    void (*halve)(uint8_t *out, const uint8_t *in, uint32_t width);
    void (*split)(uint8_t *u, uint8_t *v, const uint8_t *uv, uint32_t pairs);
    void (*unpack)(uint8_t *y, uint8_t *u, uint8_t *v, const uint8_t *yuyv, uint32_t width);
    void (*transform)(uint8_t *yOut, uint8_t *uOut, uint8_t *vOut, const uint8_t *y, const uint8_t *u, const uint8_t *v,
                      uint32_t width, const YuvToSurface &t);
    void (*rgbToYuv)(uint8_t *y, uint8_t *u, uint8_t *v, const uint8_t *rgb, uint32_t width, RgbOrder o,
                     const RgbToSurface &t);
    void (*yuvTo565)(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width, uint32_t shift,
                     const YuvToRgb &t);
    void (*rgbTo565)(uint8_t *out, const uint8_t *rgb, uint32_t width, RgbOrder o);
    void (*expand565)(uint8_t *rgb, const uint8_t *in, uint32_t width);
};

// The kernels written once, compiled under a path's target (none: the
// portable path's).
#define PLAY_COMMON_KERNELS(prefix, attributes)                                                                        \
    attributes void prefix##Halve(uint8_t *out, const uint8_t *in, uint32_t width) { Halve(out, in, width); }          \
    attributes void prefix##Split(uint8_t *u, uint8_t *v, const uint8_t *uv, uint32_t pairs) {                         \
        Split(u, v, uv, pairs);                                                                                        \
    }                                                                                                                  \
    attributes void prefix##Unpack(uint8_t *y, uint8_t *u, uint8_t *v, const uint8_t *yuyv, uint32_t width) {          \
        Unpack(y, u, v, yuyv, width);                                                                                  \
    }                                                                                                                  \
    attributes void prefix##Transform(uint8_t *yOut, uint8_t *uOut, uint8_t *vOut, const uint8_t *y, const uint8_t *u, \
                                      const uint8_t *v, uint32_t width, const YuvToSurface &t) {                       \
        Transform(yOut, uOut, vOut, y, u, v, width, t);                                                                \
    }                                                                                                                  \
    attributes void prefix##RgbToYuv(uint8_t *y, uint8_t *u, uint8_t *v, const uint8_t *rgb, uint32_t width,           \
                                     RgbOrder o, const RgbToSurface &t) {                                              \
        RgbToYuv(y, u, v, rgb, width, o, t);                                                                           \
    }                                                                                                                  \
    attributes void prefix##YuvTo565(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v,               \
                                     uint32_t width, uint32_t shift, const YuvToRgb &t) {                              \
        YuvTo565Row(out, y, u, v, width, shift, t);                                                                    \
    }                                                                                                                  \
    attributes void prefix##RgbTo565(uint8_t *out, const uint8_t *rgb, uint32_t width, RgbOrder o) {                   \
        RgbTo565Row(out, rgb, width, o);                                                                               \
    }                                                                                                                  \
    attributes void prefix##Expand565(uint8_t *rgb, const uint8_t *in, uint32_t width) { Expand565(rgb, in, width); }

#define PLAY_KERNEL_TABLE(prefix)                                                                                      \
    Kernels {                                                                                                          \
        prefix##Pack, prefix##PackStream, prefix##Fence, prefix##PackNv, prefix##Halve, prefix##Split, prefix##Unpack, \
            prefix##Transform, prefix##RgbToYuv, prefix##YuvTo565, prefix##RgbTo565, prefix##Expand565                 \
    }

// ---- The portable path ----

void PortablePack(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width) {
    PackFrom(out, y, u, v, 0, width);
}
void PortablePackStream(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width) {
    PackFrom(out, y, u, v, 0, width);
}
void PortableFence() {}
void PortablePackNv(uint8_t *out, const uint8_t *y, const uint8_t *uv, uint32_t width) {
    PackNvFrom(out, y, uv, 0, width);
}
PLAY_COMMON_KERNELS(Portable, )

#if PLAY_VECTORS

// ---- SSE2 ----
// 32 pixels a step, then 16, then the rest one pair at a time.

#define PLAY_SSE2 __attribute__((target("sse2")))

// How far ahead in a Y row (and half as far in a chroma row) the packs ask
// for the source: a picture that is not in the cache, as a decoder's
// frame of 720x576 or more is not, is read from memory nearly twice as fast
// (measured 1024 to 8192 bytes ahead, 352x288 to 1920x1080; the hardware's
// own prefetch alone gives little more than libswscale's speed).
constexpr size_t PREFETCH_AHEAD = 4096;

PLAY_INLINE void PrefetchAhead(const uint8_t *y, const uint8_t *chroma0, const uint8_t *chroma1) {
    __builtin_prefetch(y + PREFETCH_AHEAD);
    __builtin_prefetch(chroma0 + PREFETCH_AHEAD / 2);
    if (chroma1 != nullptr) {
        __builtin_prefetch(chroma1 + PREFETCH_AHEAD / 2);
    }
}

PLAY_SSE2 PLAY_INLINE __m128i Load16(const uint8_t *from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
}
PLAY_SSE2 PLAY_INLINE __m128i Load8(const uint8_t *from) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
}
PLAY_SSE2 PLAY_INLINE void Store16(uint8_t *to, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), value);
}

// 16 pixels of Y with the U V pairs of their chroma, interleaved.
PLAY_SSE2 PLAY_INLINE void Pack16(uint8_t *out, __m128i y, __m128i uv) {
    Store16(out, _mm_unpacklo_epi8(y, uv));
    Store16(out + 16, _mm_unpackhi_epi8(y, uv));
}

PLAY_SSE2 PLAY_INLINE uint32_t PackSse2Body(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v,
                                            uint32_t x, uint32_t width) {
    for (; x + 32 <= width; x += 32) {
        PrefetchAhead(y + x, u + x / 2, v + x / 2);
        const __m128i cu = Load16(u + x / 2), cv = Load16(v + x / 2);
        Pack16(out + 2 * x, Load16(y + x), _mm_unpacklo_epi8(cu, cv));
        Pack16(out + 2 * x + 32, Load16(y + x + 16), _mm_unpackhi_epi8(cu, cv));
    }
    if (x + 16 <= width) {
        Pack16(out + 2 * x, Load16(y + x), _mm_unpacklo_epi8(Load8(u + x / 2), Load8(v + x / 2)));
        x += 16;
    }
    return x;
}

PLAY_SSE2 PLAY_INLINE uint32_t PackNvSse2Body(uint8_t *out, const uint8_t *y, const uint8_t *uv, uint32_t x,
                                              uint32_t width) {
    for (; x + 16 <= width; x += 16) {
        PrefetchAhead(y + x, uv + x, nullptr);
        Pack16(out + 2 * x, Load16(y + x), Load16(uv + x));
    }
    return x;
}

PLAY_SSE2 void Sse2Pack(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width) {
    PackFrom(out, y, u, v, PackSse2Body(out, y, u, v, 0, width), width);
}

// Pixels of a row packed one pair at a time up to the first whose pair lies
// on a boundary of out of `align` bytes (an even count, out on 4 bytes):
// where the streaming stores start.
PLAY_INLINE uint32_t PackToBoundary(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width,
                                    uintptr_t align) {
    const uint32_t lead = static_cast<uint32_t>(((0 - reinterpret_cast<uintptr_t>(out)) & (align - 1)) / 2);
    const uint32_t upTo = lead < width ? lead : width & ~1u;
    PackFrom(out, y, u, v, 0, upTo);
    return upTo;
}

PLAY_SSE2 void Sse2PackStream(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width) {
    if ((reinterpret_cast<uintptr_t>(out) & 3) != 0) {
        Sse2Pack(out, y, u, v, width);
        return;
    }
    uint32_t x = PackToBoundary(out, y, u, v, width, 16);
    for (; x + 32 <= width; x += 32) {
        PrefetchAhead(y + x, u + x / 2, v + x / 2);
        const __m128i cu = Load16(u + x / 2), cv = Load16(v + x / 2);
        const __m128i y0 = Load16(y + x), y1 = Load16(y + x + 16);
        const __m128i low = _mm_unpacklo_epi8(cu, cv), high = _mm_unpackhi_epi8(cu, cv);
        __m128i *to = reinterpret_cast<__m128i *>(out + 2 * x);
        _mm_stream_si128(to, _mm_unpacklo_epi8(y0, low));
        _mm_stream_si128(to + 1, _mm_unpackhi_epi8(y0, low));
        _mm_stream_si128(to + 2, _mm_unpacklo_epi8(y1, high));
        _mm_stream_si128(to + 3, _mm_unpackhi_epi8(y1, high));
    }
    PackFrom(out, y, u, v, PackSse2Body(out, y, u, v, x, width), width);
}

PLAY_SSE2 void Sse2Fence() { _mm_sfence(); }
PLAY_SSE2 void Sse2PackNv(uint8_t *out, const uint8_t *y, const uint8_t *uv, uint32_t width) {
    PackNvFrom(out, y, uv, PackNvSse2Body(out, y, uv, 0, width), width);
}
PLAY_COMMON_KERNELS(Sse2, PLAY_SSE2)

// ---- AVX2 ----
// 64 pixels a step (32 for NV12). The byte interleaves work within each
// 128-bit half, so the chroma is first put in the halves of the Y it goes
// with, and the results' halves back in pixel order.

#define PLAY_AVX2 __attribute__((target("avx2")))

PLAY_AVX2 PLAY_INLINE __m256i Load32(const uint8_t *from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
}

// 32 pixels of Y, uv holding the U V pairs of pixels 0-15 in its low half
// and of 16-31 in its high half.
PLAY_AVX2 PLAY_INLINE void Pack32(uint8_t *out, __m256i y, __m256i uv) {
    const __m256i low = _mm256_unpacklo_epi8(y, uv), high = _mm256_unpackhi_epi8(y, uv);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), _mm256_permute2x128_si256(low, high, 0x31));
}

PLAY_AVX2 void Avx2Pack(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width) {
    uint32_t x = 0;
    for (; x + 64 <= width; x += 64) {
        PrefetchAhead(y + x, u + x / 2, v + x / 2);
        const __m256i cu = Load32(u + x / 2), cv = Load32(v + x / 2);
        // Pairs of pixels 0-15 and 32-47 in low; 16-31 and 48-63 in high.
        const __m256i low = _mm256_unpacklo_epi8(cu, cv), high = _mm256_unpackhi_epi8(cu, cv);
        Pack32(out + 2 * x, Load32(y + x), _mm256_permute2x128_si256(low, high, 0x20));
        Pack32(out + 2 * x + 64, Load32(y + x + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
    PackFrom(out, y, u, v, PackSse2Body(out, y, u, v, x, width), width);
}

PLAY_AVX2 void Avx2PackStream(uint8_t *out, const uint8_t *y, const uint8_t *u, const uint8_t *v, uint32_t width) {
    if ((reinterpret_cast<uintptr_t>(out) & 3) != 0) {
        Avx2Pack(out, y, u, v, width);
        return;
    }
    uint32_t x = PackToBoundary(out, y, u, v, width, 32);
    for (; x + 64 <= width; x += 64) {
        PrefetchAhead(y + x, u + x / 2, v + x / 2);
        const __m256i cu = Load32(u + x / 2), cv = Load32(v + x / 2);
        const __m256i low = _mm256_unpacklo_epi8(cu, cv), high = _mm256_unpackhi_epi8(cu, cv);
        const __m256i uv[2] = {_mm256_permute2x128_si256(low, high, 0x20), _mm256_permute2x128_si256(low, high, 0x31)};
        for (int half = 0; half < 2; ++half) {
            const __m256i luma = Load32(y + x + 32 * half);
            const __m256i a = _mm256_unpacklo_epi8(luma, uv[half]), b = _mm256_unpackhi_epi8(luma, uv[half]);
            __m256i *to = reinterpret_cast<__m256i *>(out + 2 * x + 64 * half);
            _mm256_stream_si256(to, _mm256_permute2x128_si256(a, b, 0x20));
            _mm256_stream_si256(to + 1, _mm256_permute2x128_si256(a, b, 0x31));
        }
    }
    PackFrom(out, y, u, v, PackSse2Body(out, y, u, v, x, width), width);
}

PLAY_AVX2 void Avx2Fence() { _mm_sfence(); }

PLAY_AVX2 void Avx2PackNv(uint8_t *out, const uint8_t *y, const uint8_t *uv, uint32_t width) {
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        PrefetchAhead(y + x, uv + x, nullptr);
        Pack32(out + 2 * x, Load32(y + x), Load32(uv + x));
    }
    PackNvFrom(out, y, uv, PackNvSse2Body(out, y, uv, x, width), width);
}
PLAY_COMMON_KERNELS(Avx2, PLAY_AVX2)

#endif // PLAY_VECTORS

const Kernels &KernelsOf(ConvertPath path) {
    static const Kernels portable = PLAY_KERNEL_TABLE(Portable);
#if PLAY_VECTORS
    static const Kernels sse2 = PLAY_KERNEL_TABLE(Sse2);
    static const Kernels avx2 = PLAY_KERNEL_TABLE(Avx2);
    if (path == CONVERT_AVX2) {
        return avx2;
    }
    if (path == CONVERT_SSE2) {
        return sse2;
    }
#else
    (void)path;
#endif
    return portable;
}

// ---- The rows ----

// Scratch rows of a picture's width: a 4:2:2 row as a layout gives it, the
// same in the surface's colour, and an RGB24 row.
struct Scratch {
    explicit Scratch(uint32_t w)
        : width(w), half((w + 1) / 2), bytes(static_cast<size_t>(w) * 5 + static_cast<size_t>(half) * 4) {}
    uint8_t *Y() { return bytes.data(); }
    uint8_t *U() { return Y() + width; }
    uint8_t *V() { return U() + half; }
    uint8_t *SurfaceY() { return V() + half; }
    uint8_t *SurfaceU() { return SurfaceY() + width; }
    uint8_t *SurfaceV() { return SurfaceU() + half; }
    uint8_t *Rgb() { return SurfaceV() + half; }

    uint32_t width, half;
    std::vector<uint8_t> bytes;
};

constexpr RgbOrder RGB24_ORDER{3, 0, 1, 2};

void ToYuy2(const Kernels &k, const Picture &p, const Surface &s, bool streamed) {
    const uint32_t w = p.width;
    const bool surfaceColour = !IsYuv(p.layout) || p.colour == SURFACE_COLOUR;
    // The rows packed as they are need no scratch rows.
    const bool packed = surfaceColour && (p.layout == Layout::I420 || p.layout == Layout::Yuv422p ||
                                          p.layout == Layout::Nv12 || p.layout == Layout::Yuyv);
    Scratch scratch(packed ? 0 : w);
    const YuvToSurface &yuv = YuvToSurfaceFor(p.colour);
    const RgbToSurface &rgb = RgbToSurfaceCoefficients();
    for (uint32_t row = 0; row < p.height; ++row) {
        uint8_t *out = s.pixels + static_cast<ptrdiff_t>(row) * s.pitch;
        const uint8_t *y = scratch.Y(), *u = scratch.U(), *v = scratch.V();
        switch (p.layout) {
        case Layout::I420:
        case Layout::Yuv422p: {
            const uint32_t chromaRow = p.layout == Layout::I420 ? row / 2 : row;
            y = RowOf(p, 0, row);
            u = RowOf(p, 1, chromaRow);
            v = RowOf(p, 2, chromaRow);
            break;
        }
        case Layout::Yuv444p:
            y = RowOf(p, 0, row);
            k.halve(scratch.U(), RowOf(p, 1, row), w);
            k.halve(scratch.V(), RowOf(p, 2, row), w);
            break;
        case Layout::Nv12:
            if (surfaceColour) {
                k.packNv(out, RowOf(p, 0, row), RowOf(p, 1, row / 2), w);
                continue;
            }
            y = RowOf(p, 0, row);
            k.split(scratch.U(), scratch.V(), RowOf(p, 1, row / 2), scratch.half);
            break;
        case Layout::Yuyv:
            if (surfaceColour) {
                memcpy(out, RowOf(p, 0, row), SurfaceRowBytes(SurfaceFormat::Yuy2, w));
                if (w % 2 != 0) {
                    out[2 * w] = out[2 * w - 2]; // the last pair's second pixel is its first
                }
                continue;
            }
            k.unpack(scratch.Y(), scratch.U(), scratch.V(), RowOf(p, 0, row), w);
            break;
        case Layout::Rgb565:
            k.expand565(scratch.Rgb(), RowOf(p, 0, row), w);
            k.rgbToYuv(scratch.Y(), scratch.U(), scratch.V(), scratch.Rgb(), w, RGB24_ORDER, rgb);
            break;
        default: k.rgbToYuv(scratch.Y(), scratch.U(), scratch.V(), RowOf(p, 0, row), w, OrderOf(p.layout), rgb); break;
        }
        if (!surfaceColour) {
            k.transform(scratch.SurfaceY(), scratch.SurfaceU(), scratch.SurfaceV(), y, u, v, w, yuv);
            y = scratch.SurfaceY();
            u = scratch.SurfaceU();
            v = scratch.SurfaceV();
        }
        (streamed ? k.packStream : k.pack)(out, y, u, v, w);
    }
    if (streamed) {
        k.fence();
    }
}

void ToRgb565(const Kernels &k, const Picture &p, const Surface &s) {
    const uint32_t w = p.width;
    Scratch scratch(w);
    const YuvToRgb &t = YuvToRgbFor(p.colour);
    for (uint32_t row = 0; row < p.height; ++row) {
        uint8_t *out = s.pixels + static_cast<ptrdiff_t>(row) * s.pitch;
        switch (p.layout) {
        case Layout::I420:
        case Layout::Yuv422p:
        case Layout::Yuv444p: {
            const uint32_t chromaRow = p.layout == Layout::I420 ? row / 2 : row;
            k.yuvTo565(out, RowOf(p, 0, row), RowOf(p, 1, chromaRow), RowOf(p, 2, chromaRow), w,
                       p.layout == Layout::Yuv444p ? 0 : 1, t);
            break;
        }
        case Layout::Nv12:
            k.split(scratch.U(), scratch.V(), RowOf(p, 1, row / 2), scratch.half);
            k.yuvTo565(out, RowOf(p, 0, row), scratch.U(), scratch.V(), w, 1, t);
            break;
        case Layout::Yuyv:
            k.unpack(scratch.Y(), scratch.U(), scratch.V(), RowOf(p, 0, row), w);
            k.yuvTo565(out, scratch.Y(), scratch.U(), scratch.V(), w, 1, t);
            break;
        case Layout::Rgb565: memcpy(out, RowOf(p, 0, row), SurfaceRowBytes(SurfaceFormat::Rgb565, w)); break;
        default: k.rgbTo565(out, RowOf(p, 0, row), w, OrderOf(p.layout)); break;
        }
    }
}

// ---- Turned pictures ----

// Where a shown pixel (x, y) of a turned picture comes from: (u0 + ux x +
// uy y, v0 + vx x + vy y) of the source.
struct Mapping {
    int32_t u0, ux, uy, v0, vx, vy;
};

Mapping MappingOf(Orientation o, uint32_t width, uint32_t height) {
    const int32_t w = static_cast<int32_t>(width) - 1, h = static_cast<int32_t>(height) - 1;
    const Mapping turns[4] = {
        {0, 1, 0, 0, 0, 1},  // as it is
        {0, 0, 1, h, -1, 0}, // a quarter turn clockwise: the bottom row is the left column
        {w, -1, 0, h, 0, -1},
        {w, 0, -1, 0, 1, 0},
    };
    Mapping m = turns[o.quarterTurns & 3];
    if (o.mirrored) {
        // x is first counted from the right of the shown picture.
        const int32_t shownLast = o.SidesSwapped() ? h : w;
        m.u0 += m.ux * shownLast;
        m.v0 += m.vx * shownLast;
        m.ux = -m.ux;
        m.vx = -m.vx;
    }
    return m;
}

// The picture's pixel at (u, v) as 4:4:4 Y, U, V.
void YuvAt(const Picture &p, uint32_t u, uint32_t v, uint8_t &y, uint8_t &cu, uint8_t &cv) {
    const uint8_t *row0 = RowOf(p, 0, v);
    switch (p.layout) {
    case Layout::Yuyv:
        y = row0[2 * u];
        cu = row0[4 * (u / 2) + 1];
        cv = row0[4 * (u / 2) + 3];
        return;
    case Layout::Nv12: {
        const uint8_t *uv = RowOf(p, 1, v / 2) + 2 * (u / 2);
        y = row0[u];
        cu = uv[0];
        cv = uv[1];
        return;
    }
    default: {
        const uint32_t column = p.layout == Layout::Yuv444p ? u : u / 2, row = p.layout == Layout::I420 ? v / 2 : v;
        y = row0[u];
        cu = RowOf(p, 1, row)[column];
        cv = RowOf(p, 2, row)[column];
    }
    }
}

// The picture's pixel at (u, v) as RGB24.
void RgbAt24(const Picture &p, uint32_t u, uint32_t v, uint8_t *rgb) {
    const uint8_t *at = RowOf(p, 0, v) + static_cast<size_t>(u) * PixelBytes(p.layout);
    if (p.layout == Layout::Rgb565) {
        const uint32_t word = at[0] | static_cast<uint32_t>(at[1]) << 8;
        rgb[0] = Expand5(word >> 11);
        rgb[1] = Expand6((word >> 5) & 0x3F);
        rgb[2] = Expand5(word & 0x1F);
        return;
    }
    const RgbOrder o = OrderOf(p.layout);
    rgb[0] = at[o.r];
    rgb[1] = at[o.g];
    rgb[2] = at[o.b];
}

// Shown row y of the turned picture, gathered into row: 4:4:4 planes one
// after the other (YUV) or RGB24.
void GatherRow(const Picture &p, const Mapping &m, uint32_t y, uint32_t shownWidth, uint8_t *row) {
    const int32_t iy = static_cast<int32_t>(y);
    for (uint32_t x = 0; x < shownWidth; ++x) {
        const int32_t ix = static_cast<int32_t>(x);
        const uint32_t u = static_cast<uint32_t>(m.u0 + m.ux * ix + m.uy * iy),
                       v = static_cast<uint32_t>(m.v0 + m.vx * ix + m.vy * iy);
        if (IsYuv(p.layout)) {
            YuvAt(p, u, v, row[x], row[shownWidth + x], row[2 * shownWidth + x]);
        } else {
            RgbAt24(p, u, v, row + 3 * x);
        }
    }
}

// The turned picture a shown row at a time: each row gathered, then
// converted as a one-row 4:4:4 (or RGB24) picture into its surface row.
void ConvertTurned(const Kernels &k, const Picture &p, const Surface &s, Orientation o) {
    const uint32_t shownW = o.SidesSwapped() ? p.height : p.width, shownH = o.SidesSwapped() ? p.width : p.height;
    const Mapping m = MappingOf(o, p.width, p.height);
    std::vector<uint8_t> row(static_cast<size_t>(shownW) * 3);
    Picture line;
    line.layout = IsYuv(p.layout) ? Layout::Yuv444p : Layout::Rgb24;
    line.width = shownW;
    line.height = 1;
    line.colour = p.colour;
    for (uint32_t i = 0; i < 3; ++i) {
        line.plane[i] = row.data() + (IsYuv(p.layout) ? i * shownW : 0);
        line.stride[i] = static_cast<int32_t>(row.size());
    }
    for (uint32_t y = 0; y < shownH; ++y) {
        GatherRow(p, m, y, shownW, row.data());
        const Surface into{s.format, s.pixels + static_cast<ptrdiff_t>(y) * s.pitch, s.pitch};
        if (s.format == SurfaceFormat::Yuy2) {
            ToYuy2(k, line, into, false);
        } else {
            ToRgb565(k, line, into);
        }
    }
}

// The reference's turned picture: made whole, as 4:4:4 or RGB24, then
// converted as any picture is.
void ReferenceTurned(const Picture &p, const Surface &s, Orientation o);

// ---- The reference: one pixel at a time ----

uint8_t SampleAt(const Picture &p, uint32_t plane, uint32_t x, uint32_t y) { return RowOf(p, plane, y)[x]; }

struct Rgb8 {
    int32_t r, g, b;
};

Rgb8 RgbAt(const Picture &p, uint32_t x, uint32_t y) {
    const uint8_t *at = RowOf(p, 0, y) + static_cast<size_t>(x) * PixelBytes(p.layout);
    if (p.layout == Layout::Rgb565) {
        const uint32_t word = at[0] | static_cast<uint32_t>(at[1]) << 8;
        return Rgb8{Expand5(word >> 11), Expand6((word >> 5) & 0x3F), Expand5(word & 0x1F)};
    }
    const RgbOrder o = OrderOf(p.layout);
    return Rgb8{at[o.r], at[o.g], at[o.b]};
}

uint8_t LumaAt(const Picture &p, uint32_t x, uint32_t y) {
    return p.layout == Layout::Yuyv ? SampleAt(p, 0, 2 * x, y) : SampleAt(p, 0, x, y);
}

// U and V of chroma sample column c (of the layout's own chroma) in row y.
void ChromaAt(const Picture &p, uint32_t c, uint32_t y, int32_t &u, int32_t &v) {
    switch (p.layout) {
    case Layout::Nv12:
        u = SampleAt(p, 1, 2 * c, y / 2);
        v = SampleAt(p, 1, 2 * c + 1, y / 2);
        return;
    case Layout::Yuyv:
        u = SampleAt(p, 0, 4 * c + 1, y);
        v = SampleAt(p, 0, 4 * c + 3, y);
        return;
    default: {
        const uint32_t row = p.layout == Layout::I420 ? y / 2 : y;
        u = SampleAt(p, 1, c, row);
        v = SampleAt(p, 2, c, row);
    }
    }
}

// The chroma a YUY2 pair of pixels x0, x1 shares.
void PairChroma(const Picture &p, uint32_t x0, uint32_t x1, uint32_t y, int32_t &u, int32_t &v) {
    if (p.layout != Layout::Yuv444p) {
        ChromaAt(p, x0 / 2, y, u, v);
        return;
    }
    int32_t u1, v1;
    ChromaAt(p, x0, y, u, v);
    ChromaAt(p, x1, y, u1, v1);
    u = (u + u1 + 1) >> 1;
    v = (v + v1 + 1) >> 1;
}

void ReferenceYuy2(const Picture &p, const Surface &s) {
    const YuvToSurface &yuv = YuvToSurfaceFor(p.colour);
    const RgbToSurface &rgb = RgbToSurfaceCoefficients();
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t *out = s.pixels + static_cast<ptrdiff_t>(y) * s.pitch;
        for (uint32_t x0 = 0; x0 < p.width; x0 += 2) {
            const uint32_t x1 = x0 + 1 < p.width ? x0 + 1 : x0;
            uint8_t *pair = out + 2 * x0;
            if (!IsYuv(p.layout)) {
                const Rgb8 a = RgbAt(p, x0, y), b = RgbAt(p, x1, y);
                pair[0] = RgbY(rgb, a.r, a.g, a.b);
                pair[1] = RgbU(rgb, a.r + b.r, a.g + b.g, a.b + b.b);
                pair[2] = RgbY(rgb, b.r, b.g, b.b);
                pair[3] = RgbV(rgb, a.r + b.r, a.g + b.g, a.b + b.b);
                continue;
            }
            int32_t u, v;
            PairChroma(p, x0, x1, y, u, v);
            // In the surface's own colour the conversion gives each value back.
            const int32_t chroma = ChromaInLuma(yuv, u, v);
            pair[0] = SurfaceY(yuv, LumaAt(p, x0, y), chroma);
            pair[1] = SurfaceU(yuv, u, v);
            pair[2] = SurfaceY(yuv, LumaAt(p, x1, y), chroma);
            pair[3] = SurfaceV(yuv, u, v);
        }
    }
}

void ReferenceRgb565(const Picture &p, const Surface &s) {
    const YuvToRgb &t = YuvToRgbFor(p.colour);
    for (uint32_t y = 0; y < p.height; ++y) {
        uint8_t *out = s.pixels + static_cast<ptrdiff_t>(y) * s.pitch;
        for (uint32_t x = 0; x < p.width; ++x) {
            uint16_t word;
            if (p.layout == Layout::Rgb565) {
                const uint8_t *at = RowOf(p, 0, y) + 2 * x;
                word = static_cast<uint16_t>(at[0] | at[1] << 8);
            } else if (!IsYuv(p.layout)) {
                const Rgb8 c = RgbAt(p, x, y);
                word = Pack565(c.r, c.g, c.b);
            } else {
                int32_t u, v;
                ChromaAt(p, p.layout == Layout::Yuv444p ? x : x / 2, y, u, v);
                word = YuvTo565(t, LumaAt(p, x, y), ChromaOf(t, u, v));
            }
            out[2 * x] = static_cast<uint8_t>(word);
            out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
        }
    }
}

void ReferenceTurned(const Picture &p, const Surface &s, Orientation o) {
    const bool swapped = o.SidesSwapped(), yuv = IsYuv(p.layout);
    const uint32_t w = swapped ? p.height : p.width, h = swapped ? p.width : p.height;
    // The shown pixel (x, y) is the source's turned by o, found here by
    // turning each pixel's place, not by the mapping the rows use.
    std::vector<uint8_t> whole(static_cast<size_t>(w) * h * 3);
    for (uint32_t sy = 0; sy < p.height; ++sy) {
        for (uint32_t sx = 0; sx < p.width; ++sx) {
            uint32_t x = sx, y = sy, cw = p.width, ch = p.height;
            for (uint8_t t = 0; t < o.quarterTurns; ++t) {
                const uint32_t nx = ch - 1 - y, ny = x; // a quarter turn clockwise
                x = nx;
                y = ny;
                std::swap(cw, ch);
            }
            x = o.mirrored ? w - 1 - x : x;
            const size_t at = static_cast<size_t>(y) * w + x;
            if (yuv) {
                YuvAt(p, sx, sy, whole[at], whole[static_cast<size_t>(w) * h + at],
                      whole[2 * static_cast<size_t>(w) * h + at]);
            } else {
                RgbAt24(p, sx, sy, &whole[3 * at]);
            }
        }
    }
    Picture shown;
    shown.layout = yuv ? Layout::Yuv444p : Layout::Rgb24;
    shown.width = w;
    shown.height = h;
    shown.colour = p.colour;
    for (uint32_t i = 0; i < 3; ++i) {
        shown.plane[i] = whole.data() + (yuv ? i * static_cast<size_t>(w) * h : 0);
        shown.stride[i] = static_cast<int32_t>(yuv ? w : 3 * w);
    }
    ConvertReference(shown, s);
}

} // namespace

const char *ConvertPathName(ConvertPath path) {
    static const char *const names[CONVERT_PATH_COUNT] = {"portable", "SSE2", "AVX2"};
    return path < CONVERT_PATH_COUNT ? names[path] : "none";
}

// What each path needs of the processor and the system (a word without
// x86's features chooses the portable path).
constexpr uint32_t CONVERT_NEEDS[CONVERT_PATH_COUNT] = {0, cpu::SSE2, cpu::AVX2};

bool ConvertPathRuns(ConvertPath path) { return cpu::Runs(CONVERT_NEEDS, path); }

ConvertPath ConvertPathFor(uint32_t features) { return cpu::Fastest<ConvertPath>(CONVERT_NEEDS, features); }

ConvertPath SupportedConvertPath() { return ConvertPathFor(cpu::Features()); }

bool IsSurfaceFormat(const Picture &picture, SurfaceFormat format) {
    return format == SurfaceFormat::Yuy2 ? picture.layout == Layout::Yuyv && picture.colour == SURFACE_COLOUR
                                         : picture.layout == Layout::Rgb565;
}

// Surfaces of at least this many bytes are written past the cache: a frame
// that large, with the picture it is made from, does not stay in it.
constexpr uint64_t STREAMED_FROM = 12u << 20;

bool Streamed(const Surface &surface, uint32_t rows, ConvertStores stores) {
    const uint64_t pitch =
        static_cast<uint64_t>(surface.pitch < 0 ? -static_cast<int64_t>(surface.pitch) : surface.pitch);
    return stores == ConvertStores::Streaming || (stores == ConvertStores::Chosen && pitch * rows >= STREAMED_FROM);
}

void ConvertThrough(ConvertPath path, const Picture &picture, const Surface &surface, Orientation orientation,
                    ConvertStores stores) {
    if (picture.width == 0) {
        return;
    }
    const Kernels &k = KernelsOf(path);
    if (orientation.Turned()) {
        ConvertTurned(k, picture, surface, orientation);
    } else if (surface.format == SurfaceFormat::Yuy2) {
        ToYuy2(k, picture, surface, Streamed(surface, picture.height, stores));
    } else {
        ToRgb565(k, picture, surface);
    }
}

void Convert(const Picture &picture, const Surface &surface, Orientation orientation) {
    ConvertThrough(SupportedConvertPath(), picture, surface, orientation);
}

void ConvertReference(const Picture &picture, const Surface &surface, Orientation orientation) {
    if (orientation.Turned()) {
        ReferenceTurned(picture, surface, orientation);
    } else if (surface.format == SurfaceFormat::Yuy2) {
        ReferenceYuy2(picture, surface);
    } else {
        ReferenceRgb565(picture, surface);
    }
}

} // namespace play

// The portable kernels, which define what every path computes, the choice
// of path, and the colour fill.
#include "scanout/scanout.h"

#include <string.h>

#include <algorithm>

#include "cpu/cpu.h"

namespace scanout {
namespace {

// Little-endian: the low bytes.
uint32_t ReadPixel(const uint8_t *at, uint32_t bytes) {
    uint32_t pixel = at[0];
    if (bytes > 1) {
        pixel |= static_cast<uint32_t>(at[1]) << 8;
    }
    if (bytes > 2) {
        pixel |= static_cast<uint32_t>(at[2]) << 16;
    }
    if (bytes > 3) {
        pixel |= static_cast<uint32_t>(at[3]) << 24;
    }
    return pixel;
}

uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

uint32_t FromRgb565(uint32_t pixel) {
    return Expand5((pixel >> 11) & 0x1F) << 16 | Expand6((pixel >> 5) & 0x3F) << 8 | Expand5(pixel & 0x1F);
}

// BT.601, studio range: Y 16-235, U and V 16-240 around 128, in 8.8 fixed
// point, each channel clamped to 0-255.
uint32_t FromYuv(int y, int u, int v) {
    const int c = 298 * (y - 16) + 128;
    const int d = u - 128;
    const int e = v - 128;
    auto channel = [](int scaled) { return static_cast<uint32_t>(std::min(255 << 8, std::max(0, scaled)) >> 8); };
    return channel(c + 409 * e) << 16 | channel(c - 100 * d - 208 * e) << 8 | channel(c + 516 * d);
}

uint32_t ColourBits(uint32_t bytes) { return bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFu; }

template <uint32_t BYTES> void Desktop(const uint8_t *pixels, uint32_t count, const uint32_t *palette, uint32_t *to) {
    for (uint32_t i = 0; i < count; ++i, pixels += BYTES) {
        const uint32_t pixel = ReadPixel(pixels, BYTES);
        to[i] = BYTES == 1 ? palette[pixel] : BYTES == 2 ? FromRgb565(pixel) : pixel & 0xFFFFFFu;
    }
}

void Rgb565(const uint8_t *pixels, uint32_t count, uint32_t *to) { Desktop<2>(pixels, count, nullptr, to); }

void Yuy2(const uint8_t *pairs, uint32_t pairCount, uint32_t *to) {
    for (uint32_t i = 0; i < pairCount; ++i, pairs += 4, to += 2) {
        to[0] = FromYuv(pairs[0], pairs[1], pairs[3]);
        to[1] = FromYuv(pairs[2], pairs[1], pairs[3]);
    }
}

void Gather(const uint32_t *from, uint32_t, const uint32_t *offsets, uint32_t count, uint32_t *to) {
    for (uint32_t i = 0; i < count; ++i) {
        to[i] = from[offsets[i]];
    }
}

template <uint32_t BYTES>
void Keyed(const uint8_t *pixels, const uint32_t *video, uint32_t count, uint32_t key, const uint32_t *palette,
           uint32_t *to) {
    const uint32_t bits = ColourBits(BYTES);
    for (uint32_t i = 0; i < count; ++i, pixels += BYTES) {
        const uint32_t pixel = ReadPixel(pixels, BYTES);
        if ((pixel & bits) == (key & bits)) {
            to[i] = video[i];
        } else {
            Desktop<BYTES>(pixels, 1, palette, to + i);
        }
    }
}

// The source made colours a piece at a time, then keyed.
template <bool YUY2, uint32_t BYTES>
void Straight(const uint8_t *source, const uint8_t *pixels, uint32_t count, uint32_t key, const uint32_t *palette,
              uint32_t *to) {
    constexpr uint32_t PIECE = 64;
    uint32_t video[PIECE];
    for (uint32_t i = 0; i < count; i += PIECE) {
        const uint32_t n = std::min(PIECE, count - i);
        if (YUY2) {
            Yuy2(source + static_cast<size_t>(i) * 2, (n + 1) / 2, video);
        } else {
            Rgb565(source + static_cast<size_t>(i) * 2, n, video);
        }
        Keyed<BYTES>(pixels + static_cast<size_t>(i) * BYTES, video, n, key, palette, to + i);
    }
}

void Pack(const uint32_t *colours, uint32_t count, uint8_t *rgb) {
    for (uint32_t i = 0; i < count; ++i, rgb += 3) {
        rgb[0] = static_cast<uint8_t>(colours[i] >> 16);
        rgb[1] = static_cast<uint8_t>(colours[i] >> 8);
        rgb[2] = static_cast<uint8_t>(colours[i]);
    }
}

// A piece at a time (a YUY2 piece starts at a pair): made, then packed.
template <bool YUY2, uint32_t BYTES>
void StraightPacked(const uint8_t *source, const uint8_t *pixels, uint32_t count, uint32_t key, const uint32_t *palette,
                    uint8_t *rgb) {
    constexpr uint32_t PIECE = 64;
    uint32_t colours[PIECE];
    for (uint32_t i = 0; i < count; i += PIECE) {
        const uint32_t n = std::min(PIECE, count - i);
        Straight<YUY2, BYTES>(source + static_cast<size_t>(i) * 2, pixels + static_cast<size_t>(i) * BYTES, n, key,
                              palette, colours);
        Pack(colours, n, rgb + static_cast<size_t>(i) * 3);
    }
}

void Fill(uint8_t *first, ptrdiff_t pitch, uint32_t width, uint32_t rows, uint32_t bytesPerPixel, uint32_t pixel) {
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    if (rows == 0 || rowBytes == 0) {
        return;
    }
    // The first row: one pixel, then what is there doubled until the row is
    // full; every other row a copy of it, from the cache.
    memcpy(first, &pixel, bytesPerPixel); // little-endian: the low bytes
    for (size_t done = bytesPerPixel; done < rowBytes; done *= 2) {
        memcpy(first + done, first, std::min(done, rowBytes - done));
    }
    uint8_t *row = first;
    for (uint32_t y = 1; y < rows; ++y) {
        row += pitch;
        memcpy(row, first, rowBytes);
    }
}

const ScanoutKernels PORTABLE_KERNELS = ZEL_SCANOUT_KERNELS;

} // namespace

// What each path needs of the processor and the system (a word without
// x86's features chooses the portable path).
constexpr uint32_t SCANOUT_NEEDS[SCANOUT_PATH_COUNT] = {0, cpu::SSE41, cpu::AVX2, cpu::AVX512BW,
                                                        cpu::AVX512BW | cpu::AVX512VBMI};

bool ScanoutPathRuns(ScanoutPath path) { return cpu::Runs(SCANOUT_NEEDS, path); }

ScanoutPath ScanoutPathFor(uint32_t features) { return cpu::Fastest<ScanoutPath>(SCANOUT_NEEDS, features); }

ScanoutPath SupportedScanoutPath() { return ScanoutPathFor(cpu::Features()); }

// Measured on screens under a YUY2 overlay shown 1:1, the host's read
// (AVX-512's time against AVX2's): at 32 bits a pixel, 0.66 up to 1920 x
// 1080, 0.93 at 2560 x 1440, 1.05 at 3840 x 2160 and 1.10 at 7680 x 4320;
// at 16 bits, 0.64 to 0.86 at every size. VBMI's against AVX-512's: 0.76
// to 0.94 up to 2560 x 1440 (its rows all on the key are written straight
// from the channels); past it 1.13 at 16 bits, and at 32 bits level with
// AVX2 (0.97 to 0.99 of its time).
constexpr uint64_t WIDE_LEADS_UP_TO = 2560 * 1440;

ScanoutPath ScanoutPathForScreen(uint32_t features, uint64_t pixels, uint32_t bytesPerPixel) {
    const ScanoutPath fastest = ScanoutPathFor(features);
    if (pixels <= WIDE_LEADS_UP_TO || (fastest != SCANOUT_AVX512 && fastest != SCANOUT_AVX512VBMI)) {
        return fastest;
    }
    return bytesPerPixel == 4 ? SCANOUT_AVX2 : SCANOUT_AVX512;
}

ScanoutPath SupportedScanoutPathForScreen(uint64_t pixels, uint32_t bytesPerPixel) {
    return ScanoutPathForScreen(cpu::Features(), pixels, bytesPerPixel);
}

const char *ScanoutPathName(ScanoutPath path) {
    switch (path) {
    case SCANOUT_PORTABLE: return "portable";
    case SCANOUT_SSE41: return "SSE4.1";
    case SCANOUT_AVX2: return "AVX2";
    case SCANOUT_AVX512: return "AVX-512";
    case SCANOUT_AVX512VBMI: return "AVX-512 VBMI";
    default: return "?";
    }
}

const ScanoutKernels &ScanoutKernelsOf(ScanoutPath path) {
#if defined(__i386__) || defined(__x86_64__)
    switch (path) {
    case SCANOUT_SSE41: return SCANOUT_SSE41_KERNELS;
    case SCANOUT_AVX2: return SCANOUT_AVX2_KERNELS;
    case SCANOUT_AVX512: return SCANOUT_AVX512_KERNELS;
    case SCANOUT_AVX512VBMI: return SCANOUT_AVX512VBMI_KERNELS;
    default: break;
    }
#else
    (void)path;
#endif
    return PORTABLE_KERNELS;
}

uint32_t SourceUnder(int64_t srcFrom, int64_t srcTo, int64_t dstFrom, int64_t dstTo, uint32_t at) {
    const uint64_t srcSize = static_cast<uint64_t>(srcTo - srcFrom);
    const uint64_t dstSize = static_cast<uint64_t>(dstTo - dstFrom);
    const uint64_t offset = static_cast<uint64_t>(at - dstFrom);
    return static_cast<uint32_t>(srcFrom + static_cast<int64_t>((2 * offset + 1) * srcSize / (2 * dstSize)));
}

void FillRows(uint8_t *first, ptrdiff_t pitch, uint32_t width, uint32_t rows, uint32_t bytesPerPixel, uint32_t pixel) {
    ScanoutKernelsOf(SupportedScanoutPath()).fill(first, pitch, width, rows, bytesPerPixel, pixel);
}

} // namespace scanout

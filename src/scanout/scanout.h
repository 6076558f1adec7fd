// The pixel work of scan-out and of the colour fill: rows of desktop and
// overlay pixels made colours, the key test, nearest scaling and packing,
// each a kernel of its own, written once portably and once over vectors of
// each width this CPU may run, and chosen at run time from the CPU
// module's word, as frame copy chooses its path. A module of its own below
// the virtual display, which it does not know, so that whatever shows an
// overlay as its hardware would may reach it. The declarations alone: the
// vector kernels are compiled for their own instruction sets
// (scanout_sse41.cpp, scanout_avx2.cpp, scanout_avx512.cpp,
// scanout_avx512vbmi.cpp), and an inline
// function here would be compiled for those too.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace scanout {

// A colour as the kernels hold it: 0x00RRGGBB, blue in the lowest byte,
// the top byte zero. As bytes in memory (little-endian): B, G, R, 0.

// The kernels' ways, slowest first.
enum ScanoutPath {
    SCANOUT_PORTABLE,
    SCANOUT_SSE41,
    SCANOUT_AVX2,
    SCANOUT_AVX512,
    SCANOUT_AVX512VBMI,
    SCANOUT_PATH_COUNT
};

// Whether this CPU and system run a path; SCANOUT_PORTABLE always.
bool ScanoutPathRuns(ScanoutPath path);
// The path a word of the CPU module's features chooses, and the one this
// CPU and system are given, which scan-out uses.
ScanoutPath ScanoutPathFor(uint32_t features);
ScanoutPath SupportedScanoutPath();
// The path for a screen of pixels pixels of bytesPerPixel bytes each, from
// the path the word chooses: the fastest that runs up to 2560 x 1440; past
// it, where the 512-bit paths run, AVX2 for 4 bytes a pixel and AVX-512
// without VBMI for fewer, each the fastest there (the benchmark's per-size
// dispatch).
ScanoutPath ScanoutPathForScreen(uint32_t features, uint64_t pixels, uint32_t bytesPerPixel);
ScanoutPath SupportedScanoutPathForScreen(uint64_t pixels, uint32_t bytesPerPixel);
const char *ScanoutPathName(ScanoutPath path);

// Every kernel takes a count of pixels, any count from 0, reads and writes
// exactly the pixels it is given and no byte past them, and needs no
// alignment. Desktop pixels are of 1 to 4 bytes, the display's depth: index
// [bytes - 1] of the arrays.
struct ScanoutKernels {
    // Desktop pixels made colours: 8 bits through the fixed palette
    // (palette, 256 colours), 16 as 5-6-5, 24 and 32 as 8-8-8 in the low
    // three bytes.
    void (*desktop[4])(const uint8_t *pixels, uint32_t count, const uint32_t *palette, uint32_t *colours);
    // RGB 5-6-5 overlay pixels made colours (the 16-bit desktop's kernel too).
    void (*rgb565)(const uint8_t *pixels, uint32_t count, uint32_t *colours);
    // YUY2 pixel pairs (Y0 U Y1 V), BT.601 studio range, made two colours each.
    void (*yuy2)(const uint8_t *pairs, uint32_t pairCount, uint32_t *colours);
    // Nearest scaling: to[i] = from[offsets[i]], each offset below fromCount.
    void (*gather)(const uint32_t *from, uint32_t fromCount, const uint32_t *offsets, uint32_t count, uint32_t *to);
    // The key test: to[i] = video[i] where desktop pixel i equals key, both
    // of their colour bits only (a 32-bit pixel's top byte is not colour),
    // else the desktop pixel's colour. to may be video.
    void (*keyed[4])(const uint8_t *pixels, const uint32_t *video, uint32_t count, uint32_t key,
                     const uint32_t *palette, uint32_t *to);
    // rgb565 or yuy2 (index 0, 1) and then keyed in one: source pixels
    // straight under the desktop's, 1:1. YUY2 starts at a pair, and the
    // pair of a last pixel on its own is read whole.
    void (*straight[2][4])(const uint8_t *source, const uint8_t *pixels, uint32_t count, uint32_t key,
                           const uint32_t *palette, uint32_t *to);
    // straight, its colours packed as they are made into three bytes each,
    // R, G, B (pack): the row's reads and writes interleave.
    void (*straightPacked[2][4])(const uint8_t *source, const uint8_t *pixels, uint32_t count, uint32_t key,
                                 const uint32_t *palette, uint8_t *rgb);
    // Colours into three bytes each, R, G, B.
    void (*pack)(const uint32_t *colours, uint32_t count, uint8_t *rgb);
    // The colour fill (FillRows).
    void (*fill)(uint8_t *first, ptrdiff_t pitch, uint32_t width, uint32_t rows, uint32_t bytesPerPixel,
                 uint32_t pixel);
};

// A path's table, made of the kernels of these names in the unit that
// defines it.
#define ZEL_SCANOUT_KERNELS                                                                                            \
    {                                                                                                                  \
        {Desktop<1>, Desktop<2>, Desktop<3>, Desktop<4>}, Rgb565, Yuy2, Gather,                                        \
            {Keyed<1>, Keyed<2>, Keyed<3>, Keyed<4>},                                                                  \
            {{Straight<false, 1>, Straight<false, 2>, Straight<false, 3>, Straight<false, 4>},                         \
             {Straight<true, 1>, Straight<true, 2>, Straight<true, 3>, Straight<true, 4>}},                            \
            {{StraightPacked<false, 1>, StraightPacked<false, 2>, StraightPacked<false, 3>, StraightPacked<false, 4>}, \
             {StraightPacked<true, 1>, StraightPacked<true, 2>, StraightPacked<true, 3>, StraightPacked<true, 4>}},    \
            Pack, Fill                                                                                                 \
    }

// The kernels of a path, which must run here.
const ScanoutKernels &ScanoutKernelsOf(ScanoutPath path);

// The kernels of the vector paths, compiled for their instruction sets.
extern const ScanoutKernels SCANOUT_SSE41_KERNELS;
extern const ScanoutKernels SCANOUT_AVX2_KERNELS;
extern const ScanoutKernels SCANOUT_AVX512_KERNELS;
extern const ScanoutKernels SCANOUT_AVX512VBMI_KERNELS;

// Nearest scaling along one axis: the source pixel under the centre of the
// destination pixel at, for a source [srcFrom, srcTo) scaled to a
// destination [dstFrom, dstTo) that holds at. Defined for any edges a host
// may pass: the sizes are taken in 64 bits, and twice the offset into the
// destination (below 2^33) times the source's size (a surface's, below
// 2^31) fits in 64 unsigned bits.
uint32_t SourceUnder(int64_t srcFrom, int64_t srcTo, int64_t dstFrom, int64_t dstTo, uint32_t at);

// The colour fill: rows of width pixels, each bytesPerPixel (1 to 4) bytes
// of pixel's low bytes, rows pitch bytes apart from first; through the
// supported path.
void FillRows(uint8_t *first, ptrdiff_t pitch, uint32_t width, uint32_t rows, uint32_t bytesPerPixel, uint32_t pixel);

} // namespace scanout

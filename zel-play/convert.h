// A decoded picture converted into the overlay surface's format, straight
// into the locked surface: YUY2 (BT.601, limited range, as the overlay scans
// it out) or RGB 5-6-5.
//
// How: 4:2:0 chroma rows are repeated for the two rows they cover; 4:4:4
// chroma pairs are averaged into YUY2 and taken per pixel into RGB; a
// picture in another colour than the surface's is converted into it. RGB is
// rounded to the nearest 5-6-5 level, without dithering.
//
// The rows are converted by the fastest path this CPU runs, chosen at run
// time; every path gives exactly the bytes of ConvertReference, which
// converts one pixel at a time.
#pragma once

#include "picture.h"

namespace play {

enum ConvertPath { CONVERT_PORTABLE, CONVERT_SSE2, CONVERT_AVX2, CONVERT_PATH_COUNT };

const char *ConvertPathName(ConvertPath path);
// Whether this CPU and system run the path; CONVERT_PORTABLE always.
bool ConvertPathRuns(ConvertPath path);
// The path a word of the CPU module's features chooses, and the one this
// CPU and system are given.
ConvertPath ConvertPathFor(uint32_t features);
ConvertPath SupportedConvertPath();

// The picture is the surface's bytes already (YUYV in the surface's colour
// into YUY2, RGB 5-6-5 into RGB 5-6-5): a copy of its rows, no conversion.
bool IsSurfaceFormat(const Picture &picture, SurfaceFormat format);

// Writes the picture's width x height pixels into the surface's rows, and
// nothing past each row's SurfaceRowBytes; an odd width's last YUY2 pair
// repeats the last pixel.
//
// Turned (orientation), the surface holds the picture as shown: height x
// width where the sides swap. Each shown pixel takes its own source
// pixel's luma and chroma, a YUY2 pair the average of its two pixels'
// chroma (rounded up), as a 4:4:4 picture's; each shown row is gathered
// from the picture and converted into its surface row, no turned frame
// made on the way.
//
// A YUY2 surface too large for the cache to keep (STREAMED_FROM) is written
// with streaming stores, unless told otherwise (tests and benchmarks).
enum class ConvertStores { Chosen, Ordinary, Streaming };
void Convert(const Picture &picture, const Surface &surface, Orientation orientation = {});
void ConvertThrough(ConvertPath path, const Picture &picture, const Surface &surface, Orientation orientation = {},
                    ConvertStores stores = ConvertStores::Chosen);
void ConvertReference(const Picture &picture, const Surface &surface, Orientation orientation = {});

} // namespace play

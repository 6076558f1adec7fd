// zel-play's Y4M reader under libFuzzer: any bytes read as a file give a
// refusal that says why, or frames of the header's size; every frame read
// is converted by each path that runs here, into both surface formats and
// in both matrices, as it is and turned (each frame another of the eight
// turns), byte for byte as the reference converts it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "zel-play/convert.h"
#include "zel-play/y4m.h"

namespace {

// Frames larger than this are refused by a plain check of the header's
// numbers, which is no use of the fuzzer's time.
constexpr size_t LARGEST_FRAME = 1 << 20;
constexpr int FRAMES = 8;

[[noreturn]] void Violated(const std::string &what) {
    fprintf(stderr, "y4m fuzz: %s\n", what.c_str());
    abort();
}

void CheckConversions(const play::Picture &picture, play::Orientation o) {
    const uint32_t w = o.SidesSwapped() ? picture.height : picture.width,
                   h = o.SidesSwapped() ? picture.width : picture.height;
    for (play::SurfaceFormat format : {play::SurfaceFormat::Yuy2, play::SurfaceFormat::Rgb565}) {
        const int32_t pitch = static_cast<int32_t>(play::SurfaceRowBytes(format, w)) + 3;
        const size_t bytes = static_cast<size_t>(pitch) * h;
        std::vector<uint8_t> expected(bytes, 0x5A), actual;
        play::ConvertReference(picture, play::Surface{format, expected.data(), pitch}, o);
        for (int i = 0; i < play::CONVERT_PATH_COUNT; ++i) {
            const play::ConvertPath path = static_cast<play::ConvertPath>(i);
            if (!play::ConvertPathRuns(path)) {
                continue;
            }
            actual.assign(bytes, 0x5A);
            play::ConvertThrough(path, picture, play::Surface{format, actual.data(), pitch}, o);
            if (actual != expected) {
                Violated(std::string("the ") + play::ConvertPathName(path) + " path differs from the reference");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0; // fmemopen opens no file of no bytes
    }
    FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    play::Y4mReader reader;
    std::string why;
    if (!reader.Open(file, why)) {
        if (why.empty()) {
            Violated("a header refused without a reason");
        }
    } else if (reader.FrameBytes() <= LARGEST_FRAME) {
        const play::Y4mHeader &h = reader.header();
        for (int i = 0; i < FRAMES; ++i) {
            const play::Y4mReader::Read read = reader.Next(why);
            if (read == play::Y4mReader::Read::Failed && why.empty()) {
                Violated("a frame refused without a reason");
            }
            if (read != play::Y4mReader::Read::Frame) {
                break;
            }
            play::Picture picture = reader.picture();
            if (picture.width != h.width || picture.height != h.height || picture.layout != h.layout) {
                Violated("a frame that is not the header's");
            }
            picture.colour.matrix = i % 2 == 0 ? play::Matrix::Bt601 : play::Matrix::Bt709;
            CheckConversions(picture, play::Orientation{});
            CheckConversions(picture, play::Orientation{static_cast<uint8_t>((i + 1) % 4), i % 3 == 0});
        }
    }
    fclose(file);
    return 0;
}

// Y4M files the tests make for themselves: a header, and frames of a
// pattern that differs in every plane, row, column and frame.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "zel-play/picture.h"

namespace y4m {

// One frame's planes, one after the other, as a Y4M frame holds them.
inline std::vector<uint8_t> PatternFrame(play::Layout layout, uint32_t w, uint32_t h, uint32_t frame) {
    std::vector<uint8_t> bytes;
    for (uint32_t plane = 0; plane < play::PlaneCount(layout); ++plane) {
        const uint32_t rowBytes = play::PlaneRowBytes(layout, w, plane), rows = play::PlaneRows(layout, h, plane);
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < rowBytes; ++x) {
                bytes.push_back(static_cast<uint8_t>(x * 7 + y * 13 + frame * 29 + plane * 71 + (x * y) / 5));
            }
        }
    }
    return bytes;
}

// The file: header is all after "YUV4MPEG2 " ("W64 H48 F25:1 C420jpeg").
inline std::string File(const std::string &header, const std::vector<std::vector<uint8_t>> &frames) {
    std::string file = "YUV4MPEG2 " + header + "\n";
    for (const std::vector<uint8_t> &frame : frames) {
        file += "FRAME\n";
        file.append(frame.begin(), frame.end());
    }
    return file;
}

inline bool Write(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

// A small clip of frames of the pattern, written to path: false when it
// cannot be.
inline bool WriteClip(const std::string &path, uint32_t w = 32, uint32_t h = 16, uint32_t count = 3) {
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < count; ++i) {
        frames.push_back(PatternFrame(play::Layout::I420, w, h, i));
    }
    return Write(path, File("W" + std::to_string(w) + " H" + std::to_string(h) + " F30:1 C420jpeg", frames));
}

} // namespace y4m

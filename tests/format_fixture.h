// For the format tests: a driver opened on a display of given limits,
// rectangles, a sound placement, a stream format whose every word can be told
// apart, and a word-by-word comparison.
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>

#include "driver_api.h"
#include "fixture.h"
#include "host_records.h"

inline ZelRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return HostRect(left, top, right, bottom);
}

// Every inner rectangle strictly inside its outer one, a 640x480 surface.
inline PlacementBlock GoodPlacement() {
    PlacementBlock p{};
    p.frameRect = Rect(0, 0, 1024, 768);
    p.windowRect = Rect(100, 50, 740, 530);
    p.surfaceRect = Rect(0, 0, 640, 480);
    p.targetRect = Rect(10, 10, 630, 470);
    p.overlaySrcRect = Rect(20, 20, 600, 400);
    p.overlayDstRect = Rect(100, 50, 740, 530);
    return p;
}

// Word i holds 0xA5000000 + i, except the size (436) and the rectangles of
// GoodPlacement: no marked word is a value the library writes.
inline StreamFormat MarkedFormat() {
    uint32_t words[sizeof(StreamFormat) / 4];
    for (uint32_t i = 0; i < sizeof words / 4; ++i) {
        words[i] = 0xA5000000u + i;
    }
    StreamFormat format;
    memcpy(&format, words, sizeof format);
    format.size = 436;
    const PlacementBlock good = GoodPlacement();
    memcpy(&format.placement.frameRect, &good.frameRect, 6 * sizeof(ZelRect));
    return format;
}

// The words in which two records differ, as "+offset: actual (expected ...)",
// or "" when they are the same.
template <typename T> std::string WordDiff(const T &actual, const T &expected) {
    static_assert(sizeof(T) % 4 == 0, "records are whole words");
    uint32_t a[sizeof(T) / 4], e[sizeof(T) / 4];
    memcpy(a, &actual, sizeof a);
    memcpy(e, &expected, sizeof e);
    std::string diff;
    for (size_t i = 0; i < sizeof a / 4; ++i) {
        if (a[i] != e[i]) {
            char line[64];
            snprintf(line, sizeof line, "+%zu: 0x%X (expected 0x%X)\n", i * 4, a[i], e[i]);
            diff += line;
        }
    }
    return diff;
}

class FormatTest : public DisplayTest {
  protected:
    // Boots a display whose DisplayInfo change(info) has altered and opens
    // the driver on it.
    template <typename Change> DriverTable *OpenOnDisplay(Change change) {
        vd::Config config;
        change(config.info);
        Boot(config);
        return Open();
    }
};

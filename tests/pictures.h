// Pictures compared pixel for pixel, with zero difference allowed.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "virtual_display/control.h"

inline std::string Text(vd::Rgb c) {
    char text[32];
    snprintf(text, sizeof text, "(%d,%d,%d)", c.r, c.g, c.b);
    return text;
}

// Each channel within tolerance of the one expected, for colours converted
// from YUV.
inline testing::AssertionResult Near(vd::Rgb actual, vd::Rgb expected, int tolerance) {
    if (abs(actual.r - expected.r) <= tolerance && abs(actual.g - expected.g) <= tolerance &&
        abs(actual.b - expected.b) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << Text(actual) << ", expected " << Text(expected) << " within " << tolerance;
}

// Zero when the pictures agree; else the count, with the first difference.
inline testing::AssertionResult SamePicture(const vd::Picture &actual, const vd::Picture &expected) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                           << expected.width << "x" << expected.height;
    }
    long different = 0;
    std::string first;
    for (uint32_t y = 0; y < actual.height; ++y) {
        for (uint32_t x = 0; x < actual.width; ++x) {
            if (actual.At(x, y) != expected.At(x, y) && different++ == 0) {
                first = "first at (" + std::to_string(x) + "," + std::to_string(y) + "): " + Text(actual.At(x, y)) +
                        ", expected " + Text(expected.At(x, y));
            }
        }
    }
    if (different == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << different << " pixels different, " << first;
}

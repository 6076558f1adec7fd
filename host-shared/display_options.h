// The virtual display as a command line describes it, for the programs that
// boot one: the demo, zel-play and zel-explain.
#pragma once

#include <string>
#include <vector>

#include "host-shared/options.h"
#include "virtual_display.h"

namespace host {

// --display WxHxD: the desktop's size and depth.
inline std::string DisplayOption(const std::string &value, uint32_t &width, uint32_t &height, uint32_t &bits) {
    std::vector<uint32_t> dims;
    if (!ParseCounts(value, 'x', 3, dims)) {
        return "--display wants WxHxD, a size and a depth in bits (1024x768x16, say)";
    }
    width = dims[0];
    height = dims[1];
    bits = dims[2];
    return "";
}

// --directdraw default|documented.
inline std::string DirectDrawOption(const std::string &value, uint32_t &directDraw) {
    if (value != "default" && value != "documented") {
        return "--directdraw is default or documented";
    }
    directDraw = value == "documented" ? VD_DIRECTDRAW_DOCUMENTED : VD_DIRECTDRAW_DEFAULT;
    return "";
}

// The display a program boots for the options: the default one with the
// desktop's size, depth and DirectDraw as they say, and the desktop's width
// and height as its extents. Its overlay limits are the default's, for the
// program to change.
inline ZelVdConfig DisplayConfig(uint32_t width, uint32_t height, uint32_t bits, uint32_t directDraw) {
    ZelVdConfig config;
    zelVdDefaultConfig(&config);
    config.desktopWidth = width;
    config.desktopHeight = height;
    config.displayBits = bits;
    config.directDraw = directDraw;
    config.extentA = width;
    config.extentB = height;
    return config;
}

} // namespace host

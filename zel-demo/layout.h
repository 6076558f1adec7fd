// Where the demo host's window stands on the desktop: first with the video
// at its own size near the top left, then moved to the bottom right and
// enlarged by half (less when the desktop is too small).
#pragma once

#include <stdint.h>

#include <algorithm>

#include "driver_api.h"

namespace demo {

constexpr int32_t BORDER = 4;   // the window frame around the client area
constexpr int32_t TITLE = 20;   // the title bar above it
constexpr int32_t MARGIN = 48;  // from the window to the desktop's edge
constexpr int32_t GROW_NUM = 3; // the second window is 3/2 ...
constexpr int32_t GROW_DEN = 2; // ... of the video's size

struct Window {
    ZelRect frame;  // the whole window, frame and title bar included
    ZelRect client; // where the video shows
};

struct Layout {
    Window first, second;
};

// The largest size of the video's shape within limitW x limitH, at most want.
inline void Fit(int64_t wantW, int64_t wantH, int64_t videoW, int64_t videoH, int64_t limitW, int64_t limitH,
                int32_t &w, int32_t &h) {
    int64_t fw = std::min(wantW, limitW);
    int64_t fh = fw * videoH / videoW;
    if (fh > std::min(wantH, limitH)) {
        fh = std::min(wantH, limitH);
        fw = fh * videoW / videoH;
    }
    w = static_cast<int32_t>(std::max<int64_t>(1, fw));
    h = static_cast<int32_t>(std::max<int64_t>(1, fh));
}

inline Window WindowAt(int32_t clientX, int32_t clientY, int32_t w, int32_t h) {
    Window window;
    window.client = ZelRect{clientX, clientY, clientX + w, clientY + h};
    window.frame = ZelRect{clientX - BORDER, clientY - BORDER - TITLE, clientX + w + BORDER, clientY + h + BORDER};
    return window;
}

inline Layout LayoutFor(uint32_t desktopW, uint32_t desktopH, uint32_t videoW, uint32_t videoH) {
    const int64_t roomW = static_cast<int64_t>(desktopW) - 2 * MARGIN - 2 * BORDER;
    const int64_t roomH = static_cast<int64_t>(desktopH) - 2 * MARGIN - 2 * BORDER - TITLE;
    Layout layout;
    int32_t w, h;
    Fit(videoW, videoH, videoW, videoH, roomW, roomH, w, h);
    layout.first = WindowAt(MARGIN + BORDER, MARGIN + BORDER + TITLE, w, h);
    Fit(int64_t{videoW} * GROW_NUM / GROW_DEN, int64_t{videoH} * GROW_NUM / GROW_DEN, videoW, videoH, roomW, roomH, w,
        h);
    layout.second = WindowAt(static_cast<int32_t>(desktopW) - MARGIN - BORDER - w,
                             static_cast<int32_t>(desktopH) - MARGIN - BORDER - h, w, h);
    return layout;
}

} // namespace demo

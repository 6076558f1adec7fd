// The overlay composed as the virtual display's scan-out composes it, row by
// row, through the same kernels: a source row made colours once for the
// rows it shows on, scaled by the offsets of the source column under each
// destination column's centre, then keyed.
#include "escape_responder/overlay_compose.h"

#include <stdlib.h>
#include <string.h>

namespace responder {
namespace {

int64_t Width(const ZelRect &r) { return static_cast<int64_t>(r.right) - r.left; }
int64_t Height(const ZelRect &r) { return static_cast<int64_t>(r.bottom) - r.top; }

// Bytes of a surface row the source rectangle reads: YUY2 is read in whole
// pairs, the pair of a last pixel on its own too.
int64_t RowBytesRead(const Overlay &o) {
    return o.format == OVERLAY_YUY2 ? (static_cast<int64_t>(o.src.right) + 1) / 2 * 4 : int64_t{o.src.right} * 2;
}

bool Sized(uint32_t *&block, size_t &count, size_t wanted) {
    if (count >= wanted) {
        return true;
    }
    void *grown = realloc(block, wanted * sizeof *block);
    if (grown == nullptr) {
        return false;
    }
    block = static_cast<uint32_t *>(grown);
    count = wanted;
    return true;
}

// What the region's rows share: the source columns, and the offsets into a
// source row made colours for each of the region's columns when scaled.
struct Plan {
    const Overlay *o;
    const scanout::ScanoutKernels *k;
    uint32_t bytes, n;
    int32_t x0;
    bool yuy2, oneToOne;
    uint32_t srcW, lead; // YUY2 is made colours from its first whole pair: the columns before the first shown
};

Plan PlanOf(const Overlay &o, const Region &r, uint32_t bytes, const scanout::ScanoutKernels &k) {
    Plan p;
    p.o = &o;
    p.k = &k;
    p.bytes = bytes;
    p.n = RegionWidth(r);
    p.x0 = r.left;
    p.yuy2 = o.format == OVERLAY_YUY2;
    p.srcW = static_cast<uint32_t>(Width(o.src));
    p.oneToOne = Width(o.src) == Width(o.dst);
    p.lead = p.yuy2 ? static_cast<uint32_t>(o.src.left) & 1u : 0;
    return p;
}

bool PlanScaling(const Plan &p, Scratch &s) {
    if (!Sized(s.offsets, s.offsetsCount, p.n) || !Sized(s.source, s.sourceCount, size_t{p.srcW} + 1 + p.lead) ||
        !Sized(s.scaled, s.scaledCount, p.n)) {
        return false;
    }
    const Overlay &o = *p.o;
    for (uint32_t i = 0; i < p.n; ++i) {
        const uint32_t sx =
            scanout::SourceUnder(o.src.left, o.src.right, o.dst.left, o.dst.right, static_cast<uint32_t>(p.x0) + i);
        s.offsets[i] = sx - static_cast<uint32_t>(o.src.left) + p.lead;
    }
    return true;
}

// A row shown 1:1: the source pixel under the first column, and from a
// YUY2 pair's second pixel, that one alone first.
void KeyStraight(const Plan &p, const uint8_t *row, const uint8_t *under, uint32_t *colours) {
    const Overlay &o = *p.o;
    const scanout::ScanoutKernels &k = *p.k;
    const uint32_t first = static_cast<uint32_t>(o.src.left + (p.x0 - o.dst.left));
    uint32_t done = 0;
    if (p.yuy2 && (first & 1u) != 0) {
        uint32_t pair[2];
        k.yuy2(row + static_cast<size_t>(first / 2) * 4, 1, pair);
        k.keyed[p.bytes - 1](under, pair + 1, 1, o.key, nullptr, colours);
        done = 1;
    }
    k.straight[p.yuy2][p.bytes - 1](row + static_cast<size_t>(first + done) * 2, under + done * p.bytes, p.n - done,
                                    o.key, nullptr, colours + done);
}

// A row scaled: its source row made colours and scaled when it is another
// than the one made last, then keyed.
void KeyScaled(const Plan &p, const uint8_t *row, bool again, const uint8_t *under, uint32_t *colours,
               const Scratch &s) {
    const Overlay &o = *p.o;
    const scanout::ScanoutKernels &k = *p.k;
    if (again) {
        if (p.yuy2) {
            const uint32_t pair = static_cast<uint32_t>(o.src.left) / 2;
            const uint32_t end = (static_cast<uint32_t>(o.src.right) + 1) / 2;
            k.yuy2(row + static_cast<size_t>(pair) * 4, end - pair, s.source);
        } else {
            k.rgb565(row + static_cast<size_t>(o.src.left) * 2, p.srcW, s.source);
        }
        k.gather(s.source, p.srcW + p.lead, s.offsets, p.n, s.scaled);
    }
    k.keyed[p.bytes - 1](under, s.scaled, p.n, o.key, nullptr, colours);
}

} // namespace

bool Showable(const Overlay &o) {
    return o.surface != nullptr && o.pitch > 0 && o.src.left >= 0 && o.src.top >= 0 && Width(o.src) > 0 &&
           Height(o.src) > 0 && o.src.right <= static_cast<int64_t>(o.width) &&
           o.src.bottom <= static_cast<int64_t>(o.height) && RowBytesRead(o) <= o.pitch && Width(o.dst) > 0 &&
           Height(o.dst) > 0;
}

Region OnScreen(const ZelRect &dst, uint32_t screenWidth, uint32_t screenHeight) {
    auto clip = [](int64_t v, uint32_t limit) {
        return static_cast<int32_t>(v < 0 ? 0 : v > static_cast<int64_t>(limit) ? static_cast<int64_t>(limit) : v);
    };
    Region r{clip(dst.left, screenWidth), clip(dst.top, screenHeight), clip(dst.right, screenWidth),
             clip(dst.bottom, screenHeight)};
    if (r.right <= r.left || r.bottom <= r.top) {
        r = Region{0, 0, 0, 0};
    }
    return r;
}

bool SameRegion(const Region &a, const Region &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

uint32_t RegionWidth(const Region &r) { return static_cast<uint32_t>(r.right - r.left); }
uint32_t RegionHeight(const Region &r) { return static_cast<uint32_t>(r.bottom - r.top); }

void FreeScratch(Scratch &s) {
    free(s.offsets);
    free(s.source);
    free(s.scaled);
    memset(&s, 0, sizeof s);
}

bool ComposeColours(const Overlay &o, const Region &r, uint32_t bytes, Rows desktop, Rows out,
                    const scanout::ScanoutKernels &k, Scratch &s) {
    const Plan p = PlanOf(o, r, bytes, k);
    if (p.n == 0 || (!p.oneToOne && !PlanScaling(p, s))) {
        return p.n == 0;
    }
    int64_t made = -1; // the source row made colours last
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint32_t shows =
            scanout::SourceUnder(o.src.top, o.src.bottom, o.dst.top, o.dst.bottom, static_cast<uint32_t>(y));
        const uint8_t *row = o.surface + static_cast<ptrdiff_t>(shows) * o.pitch;
        const uint8_t *under = desktop.pixels + static_cast<ptrdiff_t>(y - r.top) * desktop.pitch;
        uint32_t *colours = reinterpret_cast<uint32_t *>(out.pixels + static_cast<ptrdiff_t>(y - r.top) * out.pitch);
        if (p.oneToOne) {
            KeyStraight(p, row, under, colours);
        } else {
            KeyScaled(p, row, shows != made, under, colours, s);
            made = shows;
        }
    }
    return true;
}

void ColoursToPixels(const uint32_t *colours, uint32_t count, uint32_t bytes, uint8_t *to) {
    if (bytes == 4) {
        if (to != reinterpret_cast<const uint8_t *>(colours)) {
            memcpy(to, colours, static_cast<size_t>(count) * 4); // 8-8-8 in the low three bytes is the colour
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = colours[i];
        const uint16_t pixel =
            static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
        memcpy(to + static_cast<size_t>(i) * 2, &pixel, 2); // forwards: never over a colour still to read
    }
}

void TrackDrawn(const uint8_t *seen, const uint8_t *painted, uint8_t *drawn, uint32_t count, uint32_t bytes) {
    const size_t size = static_cast<size_t>(count) * bytes;
    if (memcmp(seen, painted, size) == 0) {
        return; // the common case: nothing drew over the overlay
    }
    for (size_t at = 0; at < size; at += bytes) {
        if (memcmp(seen + at, painted + at, bytes) != 0) {
            memcpy(drawn + at, seen + at, bytes);
        }
    }
}

} // namespace responder

// Why NegotiateFormat answers as it does. The library decides: its result
// and the answer it leaves say which check refused the format, and this
// says, in the header's words, what of the format that check met, with the
// display's own limits and the surface its DirectDraw would make.
#include "virtual_display/explain.h"

#include <string.h>

#include <vector>

#include "virtual_display/control.h"
#include "virtual_display/directdraw.h"
#include "virtual_display/recorder.h"

namespace vd {
namespace {

std::string RectText(const ZelRect &r) { return Printed("(%ld,%ld,%ld,%ld)", r.left, r.top, r.right, r.bottom); }

std::string RequestText(uint32_t request) {
    static const struct {
        uint32_t bit;
        const char *name;
    } BITS[] = {{REQ_TAG, "REQ_TAG"},
                {REQ_FLAGS, "REQ_FLAGS"},
                {REQ_OPTIONS, "REQ_OPTIONS"},
                {REQ_PIXEL_FORMAT, "REQ_PIXEL_FORMAT"},
                {REQ_PLACEMENT, "REQ_PLACEMENT"}};
    std::string names;
    uint32_t known = 0;
    for (const auto &b : BITS) {
        known |= b.bit;
        if ((request & b.bit) != 0) {
            names += (names.empty() ? "" : " | ") + std::string(b.name);
        }
    }
    std::string text = Printed("request 0x%X (%s)", request, names.empty() ? "nothing proposed" : names.c_str());
    if ((request & ~known) != 0) {
        text += Printed(", whose bits 0x%X are ignored", request & ~known);
    }
    return text;
}

// The rules of a placement, as the header states them, that this one breaks.
std::vector<std::string> PlacementFaults(const PlacementBlock &p) {
    std::vector<std::string> faults;
    const struct {
        const char *name;
        const ZelRect &rect;
    } rects[] = {{"frameRect", p.frameRect},           {"windowRect", p.windowRect},
                 {"surfaceRect", p.surfaceRect},       {"targetRect", p.targetRect},
                 {"overlaySrcRect", p.overlaySrcRect}, {"overlayDstRect", p.overlayDstRect}};
    for (const auto &r : rects) {
        const int64_t width = static_cast<int64_t>(r.rect.right) - r.rect.left;
        const int64_t height = static_cast<int64_t>(r.rect.bottom) - r.rect.top;
        if (width <= 0 || height <= 0) {
            faults.push_back(Printed("%s %s is empty: %s", r.name, RectText(r.rect).c_str(),
                                     width <= 0 ? Printed("right %ld <= left %ld", r.rect.right, r.rect.left).c_str()
                                                : Printed("bottom %ld <= top %ld", r.rect.bottom, r.rect.top).c_str()));
        } else if (width > INT32_MAX || height > INT32_MAX) {
            faults.push_back(Printed("%s %s is too large to measure in 32 bits: %lld x %lld pixels", r.name,
                                     RectText(r.rect).c_str(), static_cast<long long>(width),
                                     static_cast<long long>(height)));
        }
    }
    const struct {
        const char *inner, *outer;
        const ZelRect &in, &out;
    } containments[] = {{"windowRect", "frameRect", p.windowRect, p.frameRect},
                        {"targetRect", "surfaceRect", p.targetRect, p.surfaceRect},
                        {"overlaySrcRect", "surfaceRect", p.overlaySrcRect, p.surfaceRect}};
    for (const auto &c : containments) {
        std::string edges;
        auto edge = [&](bool outside, const char *name, long inner, const char *sign, long outer) {
            if (outside) {
                edges += Printed("%s%s %ld %s %ld", edges.empty() ? "" : ", ", name, inner, sign, outer);
            }
        };
        edge(c.in.left < c.out.left, "left", c.in.left, "<", c.out.left);
        edge(c.in.top < c.out.top, "top", c.in.top, "<", c.out.top);
        edge(c.in.right > c.out.right, "right", c.in.right, ">", c.out.right);
        edge(c.in.bottom > c.out.bottom, "bottom", c.in.bottom, ">", c.out.bottom);
        if (!edges.empty()) {
            faults.push_back(Printed("%s %s reaches outside %s %s: %s", c.inner, RectText(c.in).c_str(), c.outer,
                                     RectText(c.out).c_str(), edges.c_str()));
        }
    }
    if (faults.empty() && zelSurfaceBytes(&p.surfaceRect) > UINT32_MAX) {
        faults.push_back(Printed("surfaceRect %s needs %llu bytes, more than 32 bits count",
                                 RectText(p.surfaceRect).c_str(),
                                 static_cast<unsigned long long>(zelSurfaceBytes(&p.surfaceRect))));
    }
    return faults;
}

std::string WidthText(const ZelRect &surface) {
    return Printed("surfaceRect is %lld pixels wide, counted as %llu (rounded up to a multiple of "
                   "SURFACE_WIDTH_ALIGN, %u)",
                   static_cast<long long>(static_cast<int64_t>(surface.right) - surface.left),
                   static_cast<unsigned long long>(zelSurfaceWidth(&surface)), SURFACE_WIDTH_ALIGN);
}

std::string TooWide(const ZelRect &surface, const DisplayInfo &info) {
    return "the surface is too wide for the display: " + WidthText(surface) +
           Printed("; the display's widest surface (maxSurfaceWidth) is %u pixels", info.maxSurfaceWidth);
}

std::string TooLarge(const ZelRect &surface, const DisplayInfo &info) {
    return "the surface needs more overlay memory than the display has: " + WidthText(surface) +
           Printed(", times %lld rows times BYTES_PER_PIXEL (%u) is %llu bytes; the display's overlay memory "
                   "(overlayMemory) is %u bytes",
                   static_cast<long long>(static_cast<int64_t>(surface.bottom) - surface.top), BYTES_PER_PIXEL,
                   static_cast<unsigned long long>(zelSurfaceBytes(&surface)), info.overlayMemory);
}

std::string SingleChoice(const char *field, uint32_t value, const char *choices) {
    return Printed("the proposed %s is 0x%X; a host's choice is exactly one of %s", field, value, choices);
}

// What the display meets when a stream opens with an accepted answer.
std::string AtOpenStream(const StreamFormat &answer) {
    const uint32_t pixelFormat = answer.pixelFormat;
    if (pixelFormat != PIXEL_FORMAT_RGB_1 && pixelFormat != PIXEL_FORMAT_RGB_2 && pixelFormat != PIXEL_FORMAT_YUY2) {
        return Printed("OpenStream refuses this answer as it stands (RC_BAD_PIXEL_FORMAT): its pixelFormat 0x%X is "
                       "the library's offer; set exactly one of PIXEL_FORMAT_RGB_1, PIXEL_FORMAT_RGB_2 and "
                       "PIXEL_FORMAT_YUY2",
                       pixelFormat);
    }
    const ZelRect &surface = answer.placement.surfaceRect;
    const int64_t width = static_cast<int64_t>(surface.right) - surface.left;
    const int64_t height = static_cast<int64_t>(surface.bottom) - surface.top;
    const unsigned long free = OverlayMemoryFree();
    const DisplayInfo &info = CurrentConfig().info;
    if (free < info.overlayMemory) {
        return Printed("OpenStream shares the overlay surface there is, at its present size (%lu bytes of overlay "
                       "memory are taken)",
                       info.overlayMemory - free);
    }
    if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) {
        return "OpenStream fails (RC_OVERLAY_FAILED): the display makes no surface of surfaceRect " + RectText(surface);
    }
    const OverlayNeed need = OverlayNeedOf(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                           pixelFormat == PIXEL_FORMAT_YUY2 ? FOURCC_YUY2 : 0);
    const std::string made = Printed("a %s surface of %llu bytes (rows of %llu bytes, aligned to %u)",
                                     need.Text().c_str(), static_cast<unsigned long long>(need.bytes),
                                     static_cast<unsigned long long>(need.pitch), CurrentConfig().pitchAlign);
    if (width > info.maxSurfaceWidth) {
        return Printed("OpenStream fails (RC_OVERLAY_FAILED): the display makes no surface %lld pixels wide, its "
                       "widest is %u",
                       static_cast<long long>(width), info.maxSurfaceWidth);
    }
    if (need.bytes > free) {
        return "OpenStream fails (RC_OVERLAY_FAILED): the display's DirectDraw would make " + made +
               Printed(" and has %lu free", free);
    }
    return "OpenStream: the display's DirectDraw makes " + made + Printed(", of %lu free", free);
}

} // namespace

std::string ExplainFormat(DriverTable *driver, uint32_t request, const StreamFormat *format, int32_t &result) {
    if (driver == nullptr) {
        result = RC_BAD_REQUEST;
        return "no driver table: open the driver (zelDriverProc) and ask with its table";
    }
    StreamFormat answer;
    memset(&answer, 0xEE, sizeof answer);
    result = driver->NegotiateFormat(driver, request, format, &answer);
    std::string text =
        Printed("NegotiateFormat answers %s (%d) to %s", zelResultName(result), result, RequestText(request).c_str());
    const DisplayInfo &info = CurrentConfig().info;
    std::vector<std::string> why;
    switch (result) {
    case RC_OK:
        if ((request & REQ_PLACEMENT) == 0) {
            why.push_back("the placement was not tested: the request holds no REQ_PLACEMENT");
        }
        why.push_back(AtOpenStream(answer));
        break;
    case RC_BAD_REQUEST:
        if (format == nullptr) {
            why.push_back("no format");
        } else if (format->size != STREAM_FORMAT_SIZE) {
            why.push_back(Printed("the format's size word is %u; a StreamFormat is STREAM_FORMAT_SIZE (%u) bytes",
                                  format->size, STREAM_FORMAT_SIZE));
        } else {
            why.push_back(Printed("the proposed formatTag is %u; the only tag is FORMAT_TAG (%u)", format->formatTag,
                                  FORMAT_TAG));
        }
        break;
    case RC_BAD_FLAGS: {
        const uint32_t flags = format->flags;
        std::string broken;
        if ((flags & FLAGS_MODE_PAIR) == FLAGS_MODE_PAIR) {
            broken += "both FLAG_MODE_ON and FLAG_MODE_OFF";
        }
        if ((flags & FLAGS_LOW_HIGH_PAIR) == FLAGS_LOW_HIGH_PAIR) {
            broken += (broken.empty() ? "" : ", and ") + std::string("both FLAG_PAIR_LOW and FLAG_PAIR_HIGH");
        }
        if ((flags & FLAGS_MASK) == 0) {
            broken += "no bit of FLAGS_MASK (0x70F)";
        }
        why.push_back(Printed("the proposed flags 0x%X hold %s; a host's choice holds at least one bit of "
                              "FLAGS_MASK and not both bits of either pair",
                              flags, broken.c_str()));
        break;
    }
    case RC_BAD_OPTION:
        why.push_back(SingleChoice("optionSet", format->optionSet, "OPTION_1, OPTION_2 and OPTION_4"));
        break;
    case RC_BAD_PIXEL_FORMAT:
        why.push_back(SingleChoice("pixelFormat", format->pixelFormat,
                                   "PIXEL_FORMAT_RGB_1, PIXEL_FORMAT_RGB_2 and PIXEL_FORMAT_YUY2"));
        break;
    case RC_BAD_PLACEMENT:
        why = PlacementFaults(format->placement);
        if (why.empty()) {
            why.push_back("the placement breaks no rule of the header's: a fault of the library's or of this "
                          "explanation, worth reporting");
        }
        break;
    case RC_NO_VIDEO_MEMORY:
        why.push_back(TooLarge(format->placement.surfaceRect, info));
        if (zelSurfaceWidth(&format->placement.surfaceRect) > info.maxSurfaceWidth) {
            why.push_back("and it is too wide, tested next: " + TooWide(format->placement.surfaceRect, info));
        }
        break;
    case RC_TOO_WIDE: why.push_back(TooWide(format->placement.surfaceRect, info)); break;
    default: break;
    }
    for (const std::string &line : why) {
        text += "\n  " + line;
    }
    return text;
}

} // namespace vd

// Why NegotiateFormat answers as it does. The library decides: its result
// and the answer it leaves say which check refused the format, and this
// says, in the header's words, what of the format that check met, with the
// display's own limits and the surface its DirectDraw would make.
#include "virtual_display/explain.h"

#include <string.h>

#include <vector>

#include "format_rules.h"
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

// Each rectangle of the placement that breaks a rule of its own, with its
// numbers: one not measured, or outside the one that must hold it.
std::vector<std::string> RectangleFaults(const PlacementBlock &p) {
    std::vector<std::string> faults;
    const struct {
        const char *name;
        const ZelRect &rect;
    } rects[] = {
#define NAMED_RECT(field) {#field, p.field},
        ZEL_PLACEMENT_RECTS(NAMED_RECT)
#undef NAMED_RECT
    };
    for (const auto &r : rects) {
        const ZelRect &x = r.rect;
        const char *name = r.name;
        switch (zelRectFault(&x)) {
        case RECT_FAULT_NO_WIDTH:
            faults.push_back(
                Printed("%s %s is empty: right %ld <= left %ld", name, RectText(x).c_str(), x.right, x.left));
            break;
        case RECT_FAULT_NO_HEIGHT:
            faults.push_back(
                Printed("%s %s is empty: bottom %ld <= top %ld", name, RectText(x).c_str(), x.bottom, x.top));
            break;
        case RECT_FAULT_TOO_LARGE:
            faults.push_back(Printed("%s %s is too large to measure in 32 bits: %lld x %lld pixels", name,
                                     RectText(x).c_str(), static_cast<long long>(x.right) - x.left,
                                     static_cast<long long>(x.bottom) - x.top));
            break;
        default: break;
        }
    }
    const struct {
        const char *inner, *outer;
        const ZelRect &in, &out;
    } containments[] = {
#define NAMED_CONTAINMENT(inner, outer) {#inner, #outer, p.inner, p.outer},
        ZEL_PLACEMENT_CONTAINMENTS(NAMED_CONTAINMENT)
#undef NAMED_CONTAINMENT
    };
    for (const auto &c : containments) {
        const uint32_t outside = zelRectOutside(&c.out, &c.in);
        const struct {
            uint32_t edge;
            const char *name, *sign;
            long inner, outer;
        } edges[] = {{RECT_EDGE_LEFT, "left", "<", c.in.left, c.out.left},
                     {RECT_EDGE_TOP, "top", "<", c.in.top, c.out.top},
                     {RECT_EDGE_RIGHT, "right", ">", c.in.right, c.out.right},
                     {RECT_EDGE_BOTTOM, "bottom", ">", c.in.bottom, c.out.bottom}};
        std::string text;
        for (const auto &e : edges) {
            if ((outside & e.edge) != 0) {
                text += Printed("%s%s %ld %s %ld", text.empty() ? "" : ", ", e.name, e.inner, e.sign, e.outer);
            }
        }
        if (!text.empty()) {
            faults.push_back(Printed("%s %s reaches outside %s %s: %s", c.inner, RectText(c.in).c_str(), c.outer,
                                     RectText(c.out).c_str(), text.c_str()));
        }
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

// A list of names as a sentence gives it: "A, B and C".
template <size_t N> std::string Listed(const char *const (&names)[N]) {
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        text += (i == 0 ? "" : i + 1 == N ? " and " : ", ") + std::string(names[i]);
    }
    return text;
}

#define CHOICE_NAME(name) #name,
constexpr const char *OPTION_NAMES[] = {ZEL_OPTION_CHOICES(CHOICE_NAME)};
constexpr const char *PIXEL_FORMAT_NAMES[] = {ZEL_PIXEL_FORMAT_CHOICES(CHOICE_NAME)};
#undef CHOICE_NAME

std::string SingleChoice(const char *field, uint32_t value, const std::string &choices) {
    return Printed("the proposed %s is 0x%X; a host's choice is exactly one of %s", field, value, choices.c_str());
}

// The rules of the flags that flags breaks.
std::string FlagsFault(uint32_t flags) {
    std::string broken;
#define BROKEN_PAIR(pair, first, second)                                                                               \
    if (zelFlagsHoldPair(flags, pair)) {                                                                               \
        broken += (broken.empty() ? "" : ", and ") + std::string("both " #first " and " #second);                      \
    }
    ZEL_FLAG_PAIRS(BROKEN_PAIR)
#undef BROKEN_PAIR
    if (!zelFlagsMeanSomething(flags)) {
        broken += Printed("no bit of FLAGS_MASK (0x%X)", FLAGS_MASK);
    }
    return Printed("the proposed flags 0x%X hold %s; a host's choice holds at least one bit of FLAGS_MASK and not "
                   "both bits of either pair",
                   flags, broken.c_str());
}

// The rule of the placement test that refused the placement, and what of
// the placement broke it.
std::vector<std::string> PlacementRefused(const PlacementBlock &p, const DisplayInfo &info, int32_t result) {
    const int rule = zelPlacementRefusal(&p, &info);
    if (zelPlacementRuleResult(rule) != result) {
        return {Printed("the placement test's rules give %s on this display: a fault of the library's or of this "
                        "explanation, worth reporting",
                        zelResultName(zelPlacementRuleResult(rule)))};
    }
    switch (rule) {
    case PLACEMENT_RULE_MEASURED:
    case PLACEMENT_RULE_CONTAINED: return RectangleFaults(p);
    case PLACEMENT_RULE_COUNTED:
        return {Printed("surfaceRect %s needs %llu bytes, more than 32 bits count", RectText(p.surfaceRect).c_str(),
                        static_cast<unsigned long long>(zelSurfaceBytes(&p.surfaceRect)))};
    case PLACEMENT_RULE_MEMORY: {
        std::vector<std::string> why = {TooLarge(p.surfaceRect, info)};
        if (zelSurfaceTooWide(&p.surfaceRect, &info)) {
            why.push_back("and it is too wide, tested next: " + TooWide(p.surfaceRect, info));
        }
        return why;
    }
    default: return {TooWide(p.surfaceRect, info)};
    }
}

// What the display meets when a stream opens with an accepted answer.
std::string AtOpenStream(const StreamFormat &answer) {
    const uint32_t pixelFormat = answer.pixelFormat;
    if (!zelIsSingleChoice(pixelFormat, PIXEL_FORMATS_ALL)) {
        return Printed("OpenStream refuses this answer as it stands (RC_BAD_PIXEL_FORMAT): its pixelFormat 0x%X is "
                       "the library's offer; set exactly one of %s",
                       pixelFormat, Listed(PIXEL_FORMAT_NAMES).c_str());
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
    if (pixelFormat == PIXEL_FORMAT_YUY2 && !CurrentConfig().yuy2) {
        return "OpenStream fails (RC_OVERLAY_FAILED): the display makes no YUY2 overlay; open with "
               "PIXEL_FORMAT_RGB_2 on that answer";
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
    case RC_BAD_FLAGS: why.push_back(FlagsFault(format->flags)); break;
    case RC_BAD_OPTION: why.push_back(SingleChoice("optionSet", format->optionSet, Listed(OPTION_NAMES))); break;
    case RC_BAD_PIXEL_FORMAT:
        why.push_back(SingleChoice("pixelFormat", format->pixelFormat, Listed(PIXEL_FORMAT_NAMES)));
        break;
    case RC_BAD_PLACEMENT:
    case RC_NO_VIDEO_MEMORY:
    case RC_TOO_WIDE: why = PlacementRefused(format->placement, info, result); break;
    default: break;
    }
    for (const std::string &line : why) {
        text += "\n  " + line;
    }
    return text;
}

} // namespace vd

// The player's session with the library.
#include "overlay.h"

#include <string.h>

#include <algorithm>

#include <vector>

#include "convert.h"
#include "host-shared/placement.h"
#include "host-shared/text.h"

namespace play {
namespace {

ZelRect Rect(uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
    return ZelRect{static_cast<long>(left), static_cast<long>(top), static_cast<long>(left + w),
                   static_cast<long>(top + h)};
}

std::string Failed(const char *step, int32_t rc) { return std::string(step) + " failed: " + host::CodeText(rc); }

// Why a video of this size does not fit: the widest surface, or the memory
// the display has.
std::string TooLarge(uint32_t videoW, uint32_t videoH, uint32_t surfaceW, int32_t rc, const DisplayLimits &limits) {
    const uint64_t need = uint64_t{(surfaceW + SURFACE_WIDTH_ALIGN - 1) / SURFACE_WIDTH_ALIGN * SURFACE_WIDTH_ALIGN} *
                          videoH * BYTES_PER_PIXEL;
    return host::Format("a %ux%u video does not fit the display: NegotiateFormat answered %s: ", videoW, videoH,
                        host::CodeText(rc).c_str()) +
           (rc == RC_TOO_WIDE ? host::Format("its overlay surfaces are at most %u pixels wide", limits.maxSurfaceWidth)
                              : host::Format("the surface needs %llu bytes and the display has %u of overlay memory",
                                             static_cast<unsigned long long>(need), limits.overlayMemory)) +
           host::Format(" (a %ux%u desktop; a larger --display holds more)", limits.desktopWidth, limits.desktopHeight);
}

} // namespace

OverlaySession::~OverlaySession() {
    std::string ignored;
    Close(ignored);
}

bool OverlaySession::Open(uint32_t videoW, uint32_t videoH, const ZelRect &window, FormatChoice choice,
                          const DisplayLimits &limits, std::string &why, bool &tooLarge) {
    tooLarge = false;
    width_ = videoW;
    height_ = videoH;
    const int32_t rc = zelDriverProc(MSG_OPEN_DRIVER, 0, &driver_);
    if (rc != RC_OK) {
        driver_ = nullptr;
        why = Failed("open driver", rc);
        return false;
    }
    if (!OpenStream(videoW, videoH, window, choice, limits, why, tooLarge)) {
        return false;
    }
    // Placed by the library, the window's key is the library's to paint
    // again when the display loses it with the desktop.
    if (const int32_t placed = stream_->SetPlacement(stream_, &placement_); placed != RC_OK) {
        why = Failed("SetPlacement", placed);
        return false;
    }
    if (const int32_t started = stream_->StartVideo(stream_); started != RC_OK) {
        why = Failed("StartVideo", started);
        return false;
    }
    return true;
}

bool OverlaySession::OpenStream(uint32_t videoW, uint32_t videoH, const ZelRect &window, FormatChoice choice,
                                const DisplayLimits &limits, std::string &why, bool &tooLarge) {
    StreamFormat offer;
    memset(&offer, 0, sizeof offer);
    offer.size = STREAM_FORMAT_SIZE;
    int32_t rc = driver_->NegotiateFormat(driver_, 0, &offer, &offer);
    if (rc != RC_OK) {
        why = Failed("NegotiateFormat", rc);
        return false;
    }
    std::vector<SurfaceFormat> candidates;
    if (choice != FormatChoice::Rgb565 && (choice == FormatChoice::Yuy2 || (offer.pixelFormat & PIXEL_FORMAT_YUY2))) {
        candidates.push_back(SurfaceFormat::Yuy2);
    }
    if (choice != FormatChoice::Yuy2) {
        candidates.push_back(SurfaceFormat::Rgb565);
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        const bool yuy2 = candidates[i] == SurfaceFormat::Yuy2, last = i + 1 == candidates.size();
        StreamFormat wanted = offer, format;
        wanted.pixelFormat = yuy2 ? PIXEL_FORMAT_YUY2 : PIXEL_FORMAT_RGB_2;
        wanted.optionSet = OPTION_1;
        wanted.flags = FLAG_MODE_ON;
        const uint32_t surfaceW = yuy2 ? (videoW + 1) / 2 * 2 : videoW;
        wanted.placement = host::PlacementFor(window, window, videoW, videoH, surfaceW);
        rc = driver_->NegotiateFormat(driver_, REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT,
                                      &wanted, &format);
        if (rc == RC_TOO_WIDE || rc == RC_NO_VIDEO_MEMORY) {
            why = TooLarge(videoW, videoH, surfaceW, rc, limits);
            tooLarge = true;
            return false;
        }
        if (rc == RC_BAD_PIXEL_FORMAT && !last) {
            continue;
        }
        if (rc != RC_OK) {
            why = Failed("NegotiateFormat", rc);
            return false;
        }
        rc = driver_->OpenStream(driver_, &format, &stream_);
        if (rc == RC_OVERLAY_FAILED && !last) {
            continue; // a display that makes no overlay of this format
        }
        if (rc != RC_OK) {
            stream_ = nullptr;
            why = Failed("OpenStream", rc);
            return false;
        }
        format_ = candidates[i];
        placement_ = format.placement;
        return true;
    }
    return false;
}

bool OverlaySession::Move(const ZelRect &window, std::string &why) {
    placement_.frameRect = placement_.windowRect = placement_.overlayDstRect = window;
    const int32_t rc = Place();
    if (rc != RC_OK) {
        why = Failed("SetPlacement after the window moved", rc);
    }
    return rc == RC_OK;
}

int32_t OverlaySession::Place() {
    const int32_t rc = stream_->SetPlacement(stream_, &placement_);
    return rc != RC_OK ? rc : stream_->StartVideo(stream_);
}

Sink::Locked OverlaySession::Lock(std::string &why) {
    memset(&info_, 0, sizeof info_);
    const int32_t rc = stream_->Lock(stream_, &info_);
    Locked locked = Locked::Yes;
    if (rc == RC_SURFACE_LOST) {
        const int32_t placed = Place();
        const int32_t again = placed == RC_OK ? stream_->Lock(stream_, &info_) : placed;
        if (again != RC_OK) {
            why = host::CodeText(rc) +
                  (placed == RC_OK ? ", and again after placing the overlay anew: "
                                   : ", and placing the overlay anew to make a surface: ") +
                  host::CodeText(again);
            return Locked::Failed;
        }
        why = "the display took the overlay surface away (Lock: " + host::CodeText(rc) +
              "), and placing the overlay anew made it again";
        locked = Locked::Regained;
    } else if (rc != RC_OK) {
        why = host::CodeText(rc);
        return Locked::Failed;
    } else if (last_.size != 0 && (info_.surfaceAddress != last_.surfaceAddress || info_.pitch != last_.pitch)) {
        // Only the library's restore moves the surface: the player places
        // it at one size, once.
        why = "the display took the overlay surface away, and the library gave it back in new memory";
        locked = Locked::Regained;
    }
    locked_ = true;
    last_ = info_;
    return locked;
}

Sink::Written OverlaySession::Write(const Picture &picture, std::string &why) {
    if (!IsSurfaceFormat(picture, format_) || orientation_.Turned()) {
        Convert(picture, Surface{format_, static_cast<uint8_t *>(info_.surfaceAddress), info_.pitch}, orientation_);
        return Written::Converted;
    }
    // The picture is the surface's bytes: the library's own copy moves them.
    // A YUY2 row holds whole pairs, an odd width's last one too.
    const uint32_t w = format_ == SurfaceFormat::Yuy2 ? (picture.width + 1) / 2 * 2 : picture.width;
    const ZelRect rect = Rect(0, 0, w, picture.height);
    const int32_t stride = picture.stride[0];
    // A negative stride counts from the lowest row in memory.
    const uint8_t *base =
        stride >= 0 ? picture.plane[0] : picture.plane[0] + static_cast<ptrdiff_t>(picture.height - 1) * stride;
    const int32_t rc = stream_->CopyToSurface(stream_, base, stride, &rect, &info_, &rect);
    if (rc != RC_OK) {
        why = host::CodeText(rc);
        return Written::Failed;
    }
    return Written::Copied;
}

Sink::Unlocked OverlaySession::Unlock(std::string &why) {
    const int32_t rc = stream_->Unlock(stream_);
    // RC_SURFACE_LOST gives the lock back all the same.
    locked_ = rc != RC_OK && rc != RC_SURFACE_LOST;
    why = rc == RC_OK ? ""
          : rc == RC_SURFACE_LOST
              ? "the display would not take the overlay surface's lock back (Unlock: " + host::CodeText(rc) +
                    "), so the frame was not shown"
              : host::CodeText(rc);
    return rc == RC_OK ? Unlocked::Yes : rc == RC_SURFACE_LOST ? Unlocked::Lost : Unlocked::Failed;
}

bool OverlaySession::Stop(std::string &why) {
    const int32_t rc = stream_->StopVideo(stream_);
    why = rc == RC_OK ? "" : Failed("StopVideo", rc);
    return rc == RC_OK;
}

bool OverlaySession::Close(std::string &why) {
    why.clear();
    int32_t rc;
    if (locked_ && (rc = stream_->Unlock(stream_)) != RC_OK) {
        why = Failed("Unlock", rc);
    }
    locked_ = false;
    if (stream_ != nullptr && (rc = stream_->CloseStream(stream_)) != RC_OK && why.empty()) {
        why = Failed("CloseStream", rc);
    }
    stream_ = nullptr;
    if (driver_ != nullptr && (rc = driver_->CloseDriver(driver_)) != RC_OK && why.empty()) {
        why = Failed("CloseDriver", rc);
    }
    driver_ = nullptr;
    return why.empty();
}

ZelRect CentredWindow(uint32_t w, uint32_t h, uint32_t desktopW, uint32_t desktopH) {
    uint64_t fw = w, fh = h;
    if (fw > desktopW || fh > desktopH) {
        // The larger of the two shrinks that still fit, in the picture's shape.
        fw = desktopW;
        fh = std::max<uint64_t>(1, uint64_t{h} * desktopW / w);
        if (fh > desktopH) {
            fh = desktopH;
            fw = std::max<uint64_t>(1, uint64_t{w} * desktopH / h);
        }
    }
    const uint32_t left = static_cast<uint32_t>((desktopW - fw) / 2), top = static_cast<uint32_t>((desktopH - fh) / 2);
    return ZelRect{static_cast<long>(left), static_cast<long>(top), static_cast<long>(left + fw),
                   static_cast<long>(top + fh)};
}

} // namespace play

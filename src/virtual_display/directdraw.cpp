// The virtual DirectDraw: one display, its desktop as the primary surface,
// overlay surfaces in a limited overlay memory, and one hardware overlay.
#include "virtual_display/directdraw.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <vector>

#include "scanout/scanout.h"
#include "virtual_display/recorder.h"

namespace vd {
namespace {

class VirtualDirectDraw;
class VirtualSurface;

// Pixel memory of one surface; duplicates share it.
struct SurfaceMemory {
    uint32_t width = 0, height = 0;
    int32_t pitch = 0;
    uint32_t bitsPerPixel = 16;
    uint32_t fourCC = 0;
    bool primary = false;
    std::vector<uint8_t> bytes; // the desktop's memory lives in the record, not here
    uint8_t *guarded = nullptr; // or pages of its own, guarded for the host checks
    size_t guardedBytes = 0;
    uint8_t *pixels = nullptr;
    unsigned long overlayBytes = 0; // what it takes of the overlay memory
    int interfaces = 0;
    bool locked = false;
    uint64_t unlockedSum = 0; // the pixels' checksum while not locked
    bool lost = false;        // taken away until Restore; the bytes stay, as lost memory
    uint32_t mode = 0;        // the display mode it was made in
};

struct HardwareOverlay {
    std::shared_ptr<SurfaceMemory> surface;
    bool visible = false;
    RECT src{}, dst{};
    uint32_t key = 0;
};

// The colour fill of a rectangle of a surface, which lies inside it (Blt).
void FillRectangle(uint8_t *pixels, int32_t pitch, uint32_t bytesPerPixel, const RECT &area, uint32_t pixel) {
    uint8_t *first = pixels + static_cast<ptrdiff_t>(area.top) * pitch +
                     static_cast<ptrdiff_t>(area.left) * static_cast<ptrdiff_t>(bytesPerPixel);
    scanout::FillRows(first, pitch, static_cast<uint32_t>(area.right - area.left),
                      static_cast<uint32_t>(area.bottom - area.top), bytesPerPixel, pixel);
}

} // namespace

// The part's state, which its objects are handed when they are made.
struct DirectDrawState {
    DirectDrawState(Recorder &recorder_, const Config &config_, Guard &guard_)
        : recorder(recorder_), config(config_), guard(guard_) {}

    Recorder &recorder;
    const Config &config;
    Guard &guard;
    std::vector<uint8_t> desktop;
    int32_t desktopPitch = 0;
    // Every object alive, and the latest RELEASED_KEPT released, which stay
    // in memory so that a call on one is caught.
    std::vector<std::unique_ptr<VirtualDirectDraw>> directDraws;
    std::vector<std::unique_ptr<VirtualSurface>> surfaces;
    std::deque<const void *> released; // oldest first
    int orphans = 0;                   // surfaces torn down with their DirectDraw object
    HardwareOverlay overlay;
    DDCOLORKEY primaryDestKey{};
    int duplicates = 0;
    int overlaysCreated = 0;
    int useAfterRelease = 0;
    int unlockedWrites = 0;
    uint32_t mode = 0; // counts the display's mode changes
    bool blitterBusy = false;
    // Counts what writes desktop memory: a new desktop, a colour fill of the
    // primary surface and the screen's own painting; a stamp that holds
    // another count holds another desktop.
    uint64_t desktopWrites = 1;
};

namespace {

std::string RectText(const RECT *r) {
    if (r == nullptr) {
        return "null";
    }
    char text[64];
    snprintf(text, sizeof text, "(%d,%d,%d,%d)", static_cast<int>(r->left), static_cast<int>(r->top),
             static_cast<int>(r->right), static_cast<int>(r->bottom));
    return text;
}

constexpr const char *LOST = "the surface lost its memory (another mode, a full-screen program): Restore it";

std::string SizeText(const SurfaceMemory &m) { return Printed("%ux%u", m.width, m.height); }

// A surface description the caller gave that is none.
std::string DescriptionProblem(const DDSURFACEDESC *desc) {
    return desc == nullptr ? "no description"
                           : Printed("a description whose dwSize is %lu, not %zu", desc->dwSize, sizeof *desc);
}

unsigned long OverlayMemoryInUse(const DirectDrawState &d);
// The surfaces alive now, as a list of their own: walked while they die.
std::vector<VirtualSurface *> AliveSurfaces(const DirectDrawState &d);

// An object that died joins the released ones kept, and the oldest beyond
// those kept is freed. Whoever walks the objects while they die walks a
// list of its own.
void Retire(DirectDrawState &d, const void *object) {
    d.released.push_back(object);
    while (d.released.size() > RELEASED_KEPT) {
        const void *oldest = d.released.front();
        d.released.pop_front();
        auto is = [oldest](const auto &kept) { return kept.get() == oldest; };
        d.surfaces.erase(std::remove_if(d.surfaces.begin(), d.surfaces.end(), is), d.surfaces.end());
        d.directDraws.erase(std::remove_if(d.directDraws.begin(), d.directDraws.end(), is), d.directDraws.end());
    }
}

// The layout of the virtual display's RGB overlay pixels.
constexpr DWORD RGB565_RED = 0xF800;
constexpr DWORD RGB565_GREEN = 0x07E0;
constexpr DWORD RGB565_BLUE = 0x001F;

bool Documented(const DirectDrawState &d) { return d.config.personality == Personality::Documented; }

// FNV-1a over the memory's rows, padding included.
uint64_t Checksum(const SurfaceMemory &m) {
    uint64_t sum = 1469598103934665603ull;
    const size_t bytes = static_cast<size_t>(m.pitch) * m.height;
    for (size_t i = 0; i < bytes; ++i) {
        sum = (sum ^ m.pixels[i]) * 1099511628211ull;
    }
    return sum;
}

// Documented: the sum of overlay memory as it was left unlocked.
void SealUnlocked(const DirectDrawState &d, SurfaceMemory &m) {
    if (Documented(d) && !m.primary && m.pixels != nullptr) {
        m.unlockedSum = Checksum(m);
    }
}

// Documented: overlay memory that is not locked must hold what it was left
// with; a change is counted once. Lost memory is no longer the surface's.
void CheckUnlocked(DirectDrawState &d, SurfaceMemory &m) {
    if (!Documented(d) || m.primary || m.locked || m.lost || m.pixels == nullptr) {
        return;
    }
    const uint64_t sum = Checksum(m);
    if (sum != m.unlockedSum) {
        ++d.unlockedWrites;
        m.unlockedSum = sum;
    }
}

// The memory's rows given back: guarded pages are kept a while, read-only,
// so that a write through an address of before is caught.
void FreeRows(DirectDrawState &d, SurfaceMemory &m) {
    if (m.guarded != nullptr) {
        d.guard.Retire(m.guarded, m.guardedBytes);
        m.guarded = nullptr;
        m.guardedBytes = 0;
    }
    m.bytes.clear();
    m.bytes.shrink_to_fit();
    m.pixels = nullptr;
}

// Overlay memory of bytes whose first row starts on the alignment of every
// other row, as in video memory; the vector's own alignment is only the
// allocator's. In pages of its own where the host checks guard it. False
// where there is none; the memory it had is then kept.
bool AllocateRows(DirectDrawState &d, SurfaceMemory &m, uint64_t bytes, uint64_t align) {
    const size_t size = static_cast<size_t>(bytes + align - 1);
    std::vector<uint8_t> fresh;
    size_t mapped = 0;
    uint8_t *guarded = d.guard.on() ? d.guard.MapSurface(size, mapped) : nullptr;
    if (guarded == nullptr) {
        try {
            fresh.assign(size, 0);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    FreeRows(d, m);
    m.bytes.swap(fresh);
    m.guarded = guarded;
    m.guardedBytes = mapped;
    uint8_t *start = guarded != nullptr ? guarded : m.bytes.data();
    const uintptr_t base = reinterpret_cast<uintptr_t>(start);
    m.pixels = start + (align - base % align) % align;
    return true;
}

uint64_t RowAlign(const Config &config) { return config.pitchAlign == 0 ? 1 : config.pitchAlign; }

// The desktop's depth, in bytes a pixel.
uint32_t BytesPerPixel(const Config &config) {
    const uint32_t bits = config.info.displayBits;
    return bits == 8 ? 1 : bits == 24 ? 3 : bits == 32 ? 4 : 2;
}

OverlayNeed NeedOf(const Config &config, uint32_t width, uint32_t height, uint32_t fourCC) {
    const uint64_t align = RowAlign(config);
    // A YUY2 row holds whole pairs of pixels, which scan-out reads whole.
    const uint64_t rowBytes =
        fourCC == FOURCC_YUY2 ? (static_cast<uint64_t>(width) + 1) / 2 * 4 : static_cast<uint64_t>(width) * 2;
    OverlayNeed need;
    need.width = width;
    need.height = height;
    need.fourCC = fourCC;
    need.pitch = (rowBytes + align - 1) / align * align;
    need.bytes = need.pitch * height;
    return need;
}

unsigned long MemoryFree(const DirectDrawState &d) { return d.config.info.overlayMemory - OverlayMemoryInUse(d); }

// The bookkeeping every object of the virtual DirectDraw shares: its
// reference count, the gate of its methods and Release. A call on a
// released object is counted and refused, as the object stays in memory
// while it is among the latest RELEASED_KEPT released, or until the next
// reset.
template <typename Interface> class Counted : public Interface {
  public:
    bool alive() const { return refs_ > 0; }

    ULONG STDMETHODCALLTYPE Release() final {
        // The detail before the last reference takes what it names.
        PlatformCall call(state_.recorder, releaseId_, this);
        call.record().detail = alive() ? ReleaseDetail() : onReleased_;
        if (!alive()) {
            ++state_.useAfterRelease;
            return call.Answer(ULONG{0});
        }
        if (--refs_ == 0) {
            LastReleased();
        }
        return call.Answer(refs_);
    }

  protected:
    Counted(DirectDrawState &state, CallId releaseId, const char *onReleased)
        : state_(state), releaseId_(releaseId), onReleased_(onReleased) {}
    ~Counted() = default;

    // Every method but Release: a call on a released object is refused
    // before any fault is consulted, then a fault that strikes fails it;
    // otherwise body(detail) does its work, adding to the detail what it made.
    template <typename Body> HRESULT Method(CallId id, std::string detail, Body body) {
        PlatformCall call(state_.recorder, id, this, std::move(detail));
        if (!alive()) {
            ++state_.useAfterRelease;
            return call.Answer(Refuse(VDERR_INVALIDOBJECT, "a method of a released interface"));
        }
        return call.Answer(call.FaultStrikes() ? call.FaultAnswer() : body(call.record().detail));
    }

    // Ends the object's life without a Release of its holder's.
    void Kill() { refs_ = 0; }

    virtual std::string ReleaseDetail() const = 0;
    virtual void LastReleased() = 0;

    DirectDrawState &state_;

  private:
    CallId releaseId_;
    const char *onReleased_;
    ULONG refs_ = 1;
};

class VirtualSurface final : public Counted<IDirectDrawSurface> {
  public:
    VirtualSurface(DirectDrawState &state, VirtualDirectDraw *owner, std::shared_ptr<SurfaceMemory> memory)
        : Counted(state, CallId::SurfaceRelease, "on a released surface"), owner_(owner), memory_(std::move(memory)) {
        ++memory_->interfaces;
    }

    // Torn down with its DirectDraw object, never released by its holder.
    void Orphan() {
        ++state_.orphans;
        Drop();
    }
    const std::shared_ptr<SurfaceMemory> &memory() const { return memory_; }
    VirtualDirectDraw *owner() const { return owner_; }

    // Gives up the memory when the last interface over it goes.
    void Drop() {
        Kill();
        if (--memory_->interfaces == 0) {
            CheckUnlocked(state_, *memory_);
            HardwareOverlay &overlay = state_.overlay;
            if (overlay.surface == memory_) {
                overlay = HardwareOverlay{};
            }
            FreeRows(state_, *memory_);
            memory_->overlayBytes = 0;
        }
        memory_.reset();
        Retire(state_, this);
    }

    HRESULT STDMETHODCALLTYPE Blt(RECT *destRect, IDirectDrawSurface *source, RECT *sourceRect, DWORD flags,
                                  DDBLTFX *fx) override {
        char more[64];
        snprintf(more, sizeof more, ", flags=0x%lX, fill=0x%lX", flags, fx != nullptr ? fx->dwFillColor : 0ul);
        const std::string detail = Name() + ", dest=" + RectText(destRect) + ", source=" + (source ? "set" : "null") +
                                   ", sourceRect=" + RectText(sourceRect) + more;
        return Method(CallId::Blt, detail, [&](std::string &) -> HRESULT {
            if (memory_->lost) {
                return Refuse(DDERR_SURFACELOST, LOST);
            }
            if ((flags & ~DDBLT_WAIT) != DDBLT_COLORFILL || source != nullptr || fx == nullptr ||
                fx->dwSize != sizeof(DDBLTFX)) {
                return Refuse(VDERR_UNSUPPORTED, "only a colour fill is served: DDBLT_COLORFILL, a DDBLTFX, no source");
            }
            SurfaceMemory &m = *memory_;
            RECT r = destRect != nullptr ? *destRect
                                         : RECT{0, 0, static_cast<int32_t>(m.width), static_cast<int32_t>(m.height)};
            if (!Inside(r, m) || r.left >= r.right || r.top >= r.bottom) {
                return Refuse(VDERR_INVALIDRECT,
                              "dest " + RectText(&r) + " is empty or outside the " + SizeText(m) + " surface");
            }
            // Waiting, the fill is done once the blitter is free.
            if (state_.blitterBusy && (flags & DDBLT_WAIT) == 0) {
                return Refuse(DDERR_WASSTILLDRAWING, "the blitter is busy: with DDBLT_WAIT the fill waits for it");
            }
            FillRectangle(m.pixels, m.pitch, m.bitsPerPixel / 8, r, fx->dwFillColor);
            state_.desktopWrites += m.primary ? 1 : 0;
            return DD_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(DDSURFACEDESC *desc) override {
        return Method(CallId::GetSurfaceDesc, Name(), [&](std::string &detail) -> HRESULT {
            if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) {
                return Refuse(VDERR_INVALIDPARAMS, DescriptionProblem(desc));
            }
            if (memory_->lost) {
                return Refuse(DDERR_SURFACELOST, LOST);
            }
            // Documented: the address only from Lock.
            Describe(*desc, !Documented(state_));
            char text[96];
            snprintf(text, sizeof text, "%s: %lux%lu, pitch %ld, at %p", Name().c_str(), desc->dwWidth, desc->dwHeight,
                     desc->lPitch, desc->lpSurface);
            detail = text;
            return DD_OK;
        });
    }

    // The whole surface, one lock at a time over its memory, whatever
    // interface took it.
    HRESULT STDMETHODCALLTYPE Lock(RECT *rect, DDSURFACEDESC *desc, DWORD flags, HANDLE event) override {
        char more[48];
        snprintf(more, sizeof more, ", flags=0x%lX", flags);
        return Method(CallId::Lock, Name() + ", rect=" + RectText(rect) + more, [&](std::string &detail) -> HRESULT {
            if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || event != nullptr) {
                return Refuse(VDERR_INVALIDPARAMS,
                              event != nullptr ? "an event: locks wait" : DescriptionProblem(desc));
            }
            if (rect != nullptr || memory_->primary) {
                return Refuse(VDERR_UNSUPPORTED, rect != nullptr ? "a rectangle: only the whole surface is locked"
                                                                 : "the primary surface is not locked here");
            }
            if (memory_->lost) {
                return Refuse(DDERR_SURFACELOST, LOST);
            }
            if (memory_->locked) {
                return Refuse(VDERR_SURFACEBUSY, "locked already, through this or another interface over it");
            }
            CheckUnlocked(state_, *memory_);
            memory_->locked = true;
            Describe(*desc, true);
            char at[32];
            snprintf(at, sizeof at, ", at %p", desc->lpSurface);
            detail += at;
            return DD_OK;
        });
    }

    // The address ties the unlock to its lock.
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID address) override {
        char detail[80];
        snprintf(detail, sizeof detail, "%s, address=%p", Name().c_str(), address);
        return Method(CallId::Unlock, detail, [&](std::string &) -> HRESULT {
            if (memory_->lost) {
                return Refuse(DDERR_SURFACELOST, LOST); // the loss took the lock
            }
            if (!memory_->locked) {
                return Refuse(DDERR_NOTLOCKED, "the surface is not locked");
            }
            if (address != memory_->pixels) {
                return Refuse(VDERR_INVALIDPARAMS, Printed("the lock gave %p", static_cast<void *>(memory_->pixels)));
            }
            memory_->locked = false;
            SealUnlocked(state_, *memory_);
            return DD_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, DDCOLORKEY *key) override {
        char detail[96];
        snprintf(detail, sizeof detail, "%s, flags=0x%lX, low=0x%lX, high=0x%lX", Name().c_str(), flags,
                 key ? key->dwColorSpaceLowValue : 0ul, key ? key->dwColorSpaceHighValue : 0ul);
        return Method(CallId::SetColorKey, detail, [&](std::string &) -> HRESULT {
            if (key == nullptr || flags != DDCKEY_DESTOVERLAY || !memory_->primary) {
                return Refuse(VDERR_INVALIDPARAMS, key == nullptr ? "no key"
                                                   : flags != DDCKEY_DESTOVERLAY
                                                       ? "only DDCKEY_DESTOVERLAY is served"
                                                       : "the key goes on the primary surface");
            }
            if (memory_->lost) {
                return Refuse(DDERR_SURFACELOST, LOST);
            }
            state_.primaryDestKey = *key;
            return DD_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE UpdateOverlay(RECT *sourceRect, IDirectDrawSurface *destSurface, RECT *destRect,
                                            DWORD flags, DDOVERLAYFX *fx) override;

    HRESULT STDMETHODCALLTYPE IsLost() override {
        return Method(CallId::IsLost, Name(), [&](std::string &) { return memory_->lost ? DDERR_SURFACELOST : DD_OK; });
    }

    // Memory again, in the mode the surface was made in only: new overlay
    // memory, zero, at another address; the primary's is the desktop.
    HRESULT STDMETHODCALLTYPE Restore() override {
        return Method(CallId::Restore, Name(), [&](std::string &detail) -> HRESULT {
            SurfaceMemory &m = *memory_;
            if (!m.lost) {
                return DD_OK;
            }
            if (m.mode != state_.mode) {
                return Refuse(DDERR_WRONGMODE, "made in a mode the display has left: make it again");
            }
            if (!m.primary &&
                !AllocateRows(state_, m, static_cast<uint64_t>(m.pitch) * m.height, RowAlign(state_.config))) {
                return Refuse(VDERR_OUTOFVIDEOMEMORY, Printed("no memory in this process for %lu bytes",
                                                              static_cast<unsigned long>(m.pitch) * m.height));
            }
            m.lost = false;
            SealUnlocked(state_, m);
            char at[32];
            snprintf(at, sizeof at, ", at %p", static_cast<void *>(m.pixels));
            detail += at;
            return DD_OK;
        });
    }

    std::string Name() const {
        char text[48];
        snprintf(text, sizeof text, "%s %p", memory_ && memory_->primary ? "primary" : "overlay",
                 static_cast<const void *>(this));
        return text;
    }

  private:
    void Describe(DDSURFACEDESC &desc, bool withAddress) const {
        const SurfaceMemory &m = *memory_;
        memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
        if (withAddress) {
            desc.dwFlags |= DDSD_LPSURFACE;
            desc.lpSurface = m.pixels;
        }
        desc.dwWidth = m.width;
        desc.dwHeight = m.height;
        desc.lPitch = m.pitch;
        desc.ddsCaps.dwCaps = m.primary ? DDSCAPS_PRIMARYSURFACE : DDSCAPS_OVERLAY;
        DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
        pf.dwSize = sizeof pf;
        if (m.fourCC != 0) {
            pf.dwFlags = DDPF_FOURCC;
            pf.dwFourCC = m.fourCC;
            pf.dwRGBBitCount = 16;
        } else {
            pf.dwFlags = DDPF_RGB;
            pf.dwRGBBitCount = m.bitsPerPixel;
            if (m.bitsPerPixel == 16) {
                pf.dwRBitMask = RGB565_RED;
                pf.dwGBitMask = RGB565_GREEN;
                pf.dwBBitMask = RGB565_BLUE;
            } else if (m.bitsPerPixel >= 24) {
                pf.dwRBitMask = 0xFF0000;
                pf.dwGBitMask = 0x00FF00;
                pf.dwBBitMask = 0x0000FF;
            }
        }
    }

    std::string ReleaseDetail() const override { return Name(); }
    void LastReleased() override { Drop(); }

    static bool Inside(const RECT &r, const SurfaceMemory &m) {
        return r.left >= 0 && r.top >= 0 && r.right <= static_cast<int32_t>(m.width) &&
               r.bottom <= static_cast<int32_t>(m.height);
    }

    VirtualDirectDraw *owner_;
    std::shared_ptr<SurfaceMemory> memory_;
};

class VirtualDirectDraw final : public Counted<IDirectDraw> {
  public:
    explicit VirtualDirectDraw(DirectDrawState &state)
        : Counted(state, CallId::DirectDrawRelease, "on a released object") {}

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
        char detail[64];
        snprintf(detail, sizeof detail, "window=%p, flags=0x%lX", static_cast<void *>(window), flags);
        return Method(CallId::SetCooperativeLevel, detail, [&](std::string &) {
            return flags == DDSCL_NORMAL ? DD_OK : Refuse(VDERR_INVALIDPARAMS, "only DDSCL_NORMAL is served");
        });
    }

    HRESULT STDMETHODCALLTYPE CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **surface,
                                            IUnknown *outer) override {
        return Method(CallId::CreateSurface, DescribeRequest(desc), [&](std::string &detail) -> HRESULT {
            if (desc == nullptr || surface == nullptr || outer != nullptr || desc->dwSize != sizeof(DDSURFACEDESC) ||
                (desc->dwFlags & DDSD_CAPS) == 0) {
                return Refuse(VDERR_INVALIDPARAMS, desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)
                                                       ? DescriptionProblem(desc)
                                                   : surface == nullptr ? "no slot for the surface"
                                                   : outer != nullptr   ? "an outer object"
                                                                        : "no DDSD_CAPS");
            }
            std::shared_ptr<SurfaceMemory> memory;
            HRESULT rc = desc->ddsCaps.dwCaps == DDSCAPS_PRIMARYSURFACE ? MakePrimary(state_, memory)
                         : desc->ddsCaps.dwCaps == DDSCAPS_OVERLAY
                             ? MakeOverlay(state_, *desc, memory)
                             : Refuse(VDERR_INVALIDCAPS, "caps of a primary surface or an overlay are served");
            if (rc == DD_OK) {
                *surface = Adopt(memory);
                detail += ", made " + static_cast<VirtualSurface *>(*surface)->Name();
            }
            return rc;
        });
    }

    HRESULT STDMETHODCALLTYPE DuplicateSurface(IDirectDrawSurface *original, IDirectDrawSurface **duplicate) override {
        const std::lock_guard<std::recursive_mutex> hold(state_.recorder.lock()); // for the surfaces looked through
        VirtualSurface *source = Known(state_, original);
        const std::string detail = source != nullptr ? source->Name() : "unknown surface";
        return Method(CallId::DuplicateSurface, detail, [&](std::string &made) -> HRESULT {
            if (source == nullptr || !source->alive() || duplicate == nullptr || source->memory()->primary) {
                return Refuse(VDERR_INVALIDOBJECT, source == nullptr      ? "not a surface of this DirectDraw"
                                                   : !source->alive()     ? "a released surface"
                                                   : duplicate == nullptr ? "no slot for the duplicate"
                                                                          : "the primary surface has no duplicate");
            }
            *duplicate = Adopt(source->memory());
            ++state_.duplicates;
            made += ", made " + static_cast<VirtualSurface *>(*duplicate)->Name();
            return DD_OK;
        });
    }

    static VirtualSurface *Known(const DirectDrawState &d, const IDirectDrawSurface *surface) {
        for (auto &s : d.surfaces) {
            if (s.get() == surface) {
                return s.get();
            }
        }
        return nullptr;
    }

  private:
    std::string ReleaseDetail() const override { return ""; }
    // Surfaces still alive die with the object that made them.
    void LastReleased() override {
        for (VirtualSurface *surface : AliveSurfaces(state_)) {
            if (surface->owner() == this) {
                surface->Orphan();
            }
        }
        Retire(state_, this);
    }

    IDirectDrawSurface *Adopt(std::shared_ptr<SurfaceMemory> memory) {
        auto surface = std::make_unique<VirtualSurface>(state_, this, std::move(memory));
        IDirectDrawSurface *result = surface.get();
        state_.surfaces.push_back(std::move(surface));
        return result;
    }

    static HRESULT MakePrimary(DirectDrawState &d, std::shared_ptr<SurfaceMemory> &memory) {
        for (auto &s : d.surfaces) {
            if (s->alive() && s->memory()->primary) {
                return Refuse(VDERR_PRIMARYEXISTS, "the display has its primary surface, " + s->Name());
            }
        }
        memory = std::make_shared<SurfaceMemory>();
        memory->primary = true;
        memory->width = d.config.desktopWidth;
        memory->height = d.config.desktopHeight;
        memory->pitch = d.desktopPitch;
        memory->bitsPerPixel = BytesPerPixel(d.config) * 8;
        memory->pixels = d.desktop.data();
        memory->mode = d.mode;
        return DD_OK;
    }

    static HRESULT MakeOverlay(DirectDrawState &d, const DDSURFACEDESC &desc, std::shared_ptr<SurfaceMemory> &memory) {
        const Config &config = d.config;
        const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        if ((desc.dwFlags & needed) != needed) {
            return Refuse(VDERR_INVALIDPARAMS, "an overlay needs DDSD_WIDTH, DDSD_HEIGHT and DDSD_PIXELFORMAT");
        }
        const LONG width = static_cast<LONG>(desc.dwWidth);
        const LONG height = static_cast<LONG>(desc.dwHeight);
        if (width <= 0 || height <= 0) {
            return Refuse(VDERR_INVALIDPARAMS, Printed("%ldx%ld: no pixels", width, height));
        }
        if (desc.dwWidth > config.info.maxSurfaceWidth) {
            return Refuse(VDERR_TOOWIDE, Printed("%lu pixels wide, the widest surface is %u", desc.dwWidth,
                                                 config.info.maxSurfaceWidth));
        }
        const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
        uint32_t fourCC = 0;
        if (pf.dwSize != sizeof pf) {
            return Refuse(DDERR_INVALIDPIXELFORMAT,
                          Printed("a pixel format whose dwSize is %lu, not %zu", pf.dwSize, sizeof pf));
        } else if (pf.dwFlags == DDPF_FOURCC && pf.dwFourCC == FOURCC_YUY2) {
            if (!config.yuy2) {
                return Refuse(DDERR_INVALIDPIXELFORMAT, "this display makes no YUY2 overlay: RGB alone");
            }
            fourCC = FOURCC_YUY2;
        } else if (pf.dwFlags != DDPF_RGB) {
            return Refuse(DDERR_INVALIDPIXELFORMAT, "an overlay is RGB or the FourCC YUY2");
        } else if (Documented(d) && (pf.dwRGBBitCount != 16 || pf.dwRBitMask != RGB565_RED ||
                                     pf.dwGBitMask != RGB565_GREEN || pf.dwBBitMask != RGB565_BLUE)) {
            // The layout is named, and an overlay's is 5-6-5.
            return Refuse(DDERR_INVALIDPIXELFORMAT,
                          Printed("RGB of %lu bits, masks 0x%lX 0x%lX 0x%lX: an RGB overlay is named 16-bit 5-6-5",
                                  pf.dwRGBBitCount, pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask));
        }
        const OverlayNeed need = NeedOf(config, desc.dwWidth, desc.dwHeight, fourCC);
        if (need.pitch > static_cast<uint64_t>(INT32_MAX)) {
            return Refuse(VDERR_TOOWIDE, Printed("rows of %llu bytes: a pitch is a LONG",
                                                 static_cast<unsigned long long>(need.pitch)));
        }
        const uint64_t bytes = need.bytes;
        const unsigned long free = MemoryFree(d);
        if (bytes > free) {
            return Refuse(VDERR_OUTOFVIDEOMEMORY,
                          Printed("%llu bytes asked, %lu free of %u (%s, rows of %llu bytes)",
                                  static_cast<unsigned long long>(bytes), free, config.info.overlayMemory,
                                  need.Text().c_str(), static_cast<unsigned long long>(need.pitch)));
        }
        // Beyond what this process can hold, the memory is not there either.
        const uint64_t align = RowAlign(config);
        if (bytes + align - 1 > static_cast<uint64_t>(PTRDIFF_MAX)) {
            return Refuse(VDERR_OUTOFVIDEOMEMORY, Printed("%llu bytes: more than this process can hold",
                                                          static_cast<unsigned long long>(bytes)));
        }
        memory = std::make_shared<SurfaceMemory>();
        memory->width = desc.dwWidth;
        memory->height = desc.dwHeight;
        memory->pitch = static_cast<int32_t>(need.pitch);
        memory->fourCC = fourCC;
        memory->overlayBytes = static_cast<unsigned long>(bytes);
        memory->mode = d.mode;
        if (!AllocateRows(d, *memory, bytes, align)) {
            memory.reset();
            return Refuse(VDERR_OUTOFVIDEOMEMORY,
                          Printed("no memory in this process for %llu bytes", static_cast<unsigned long long>(bytes)));
        }
        SealUnlocked(d, *memory);
        ++d.overlaysCreated;
        return DD_OK;
    }

    static std::string DescribeRequest(const DDSURFACEDESC *desc) {
        if (desc == nullptr) {
            return "null";
        }
        const DWORD code = desc->ddpfPixelFormat.dwFourCC;
        const std::string fourCC = code == FOURCC_YUY2 ? "YUY2" : Printed("0x%lX", code);
        return Printed("dwFlags=0x%lX, caps=0x%lX, %lux%lu, pixelFormat flags=0x%lX fourCC=%s", desc->dwFlags,
                       desc->ddsCaps.dwCaps, desc->dwWidth, desc->dwHeight, desc->ddpfPixelFormat.dwFlags,
                       fourCC.c_str());
    }
};

std::vector<VirtualSurface *> AliveSurfaces(const DirectDrawState &d) {
    std::vector<VirtualSurface *> alive;
    for (auto &s : d.surfaces) {
        if (s->alive()) {
            alive.push_back(s.get());
        }
    }
    return alive;
}

unsigned long OverlayMemoryInUse(const DirectDrawState &d) {
    unsigned long used = 0;
    std::set<const SurfaceMemory *> counted;
    for (auto &s : d.surfaces) {
        if (s->alive() && counted.insert(s->memory().get()).second) {
            used += s->memory()->overlayBytes;
        }
    }
    return used;
}

SurfaceView ViewOf(const SurfaceMemory *m) {
    SurfaceView view;
    if (m != nullptr && m->pixels != nullptr) {
        view.exists = true;
        view.width = m->width;
        view.height = m->height;
        view.pitch = m->pitch;
        view.bitsPerPixel = m->bitsPerPixel;
        view.fourCC = m->fourCC;
        view.pixels = m->pixels;
        view.locked = m->locked;
        view.lost = m->lost;
    }
    return view;
}

HRESULT STDMETHODCALLTYPE VirtualSurface::UpdateOverlay(RECT *sourceRect, IDirectDrawSurface *destSurface,
                                                        RECT *destRect, DWORD flags, DDOVERLAYFX *fx) {
    char more[96];
    snprintf(more, sizeof more, ", flags=0x%lX, key=0x%lX", flags,
             fx != nullptr ? fx->dckDestColorkey.dwColorSpaceLowValue : 0ul);
    const std::string detail = Name() + ", src=" + RectText(sourceRect) + ", dest=" + RectText(destRect) + more;
    return Method(CallId::UpdateOverlay, detail, [&](std::string &) -> HRESULT {
        if (memory_->primary) {
            return Refuse(VDERR_NOTOVERLAY, "the primary surface is no overlay");
        }
        VirtualSurface *dest = VirtualDirectDraw::Known(state_, destSurface);
        if (dest == nullptr || !dest->alive() || !dest->memory()->primary) {
            return Refuse(VDERR_INVALIDOBJECT, "the destination is not the display's primary surface");
        }
        if (memory_->lost || dest->memory()->lost) {
            return Refuse(DDERR_SURFACELOST, memory_->lost ? LOST : "the primary surface lost its memory: Restore it");
        }
        const bool show = (flags & DDOVER_SHOW) != 0;
        const bool hide = (flags & DDOVER_HIDE) != 0;
        if (show == hide || ((flags & DDOVER_DDFX) != 0 && (fx == nullptr || fx->dwSize != sizeof(DDOVERLAYFX)))) {
            return Refuse(VDERR_INVALIDPARAMS, show == hide ? "exactly one of DDOVER_SHOW and DDOVER_HIDE"
                                                            : "DDOVER_DDFX without a DDOVERLAYFX of its size");
        }
        DirectDrawState &d = state_;
        if (hide) {
            if (d.overlay.surface == memory_) {
                d.overlay.visible = false;
            }
            return DD_OK;
        }
        // Shown: the source must lie in this surface, as the scaler reads it.
        if (sourceRect == nullptr || destRect == nullptr || !Inside(*sourceRect, *memory_) ||
            sourceRect->left >= sourceRect->right || sourceRect->top >= sourceRect->bottom ||
            destRect->left >= destRect->right || destRect->top >= destRect->bottom) {
            return Refuse(VDERR_INVALIDRECT, "shown, the source is non-empty inside the " + SizeText(*memory_) +
                                                 " surface and the dest non-empty");
        }
        d.overlay.surface = memory_;
        d.overlay.visible = true;
        d.overlay.src = *sourceRect;
        d.overlay.dst = *destRect;
        d.overlay.key = (flags & DDOVER_DDFX) != 0 ? fx->dckDestColorkey.dwColorSpaceLowValue
                                                   : d.primaryDestKey.dwColorSpaceLowValue;
        return DD_OK;
    });
}

} // namespace

DirectDraw::DirectDraw(Recorder &recorder, const Config &config, Guard &guard)
    : state_(std::make_unique<DirectDrawState>(recorder, config, guard)) {}

DirectDraw::~DirectDraw() = default;

void DirectDraw::Reset() {
    DirectDrawState &d = *state_;
    for (VirtualSurface *surface : AliveSurfaces(d)) {
        surface->Drop();
    }
    d.overlay = HardwareOverlay{};
    d.surfaces.clear();
    d.directDraws.clear();
    d.released.clear();
    d.orphans = 0;
    d.primaryDestKey = DDCOLORKEY{};
    d.duplicates = d.overlaysCreated = d.useAfterRelease = d.unlockedWrites = 0;
    d.mode = 0;
    d.blitterBusy = false;
}

OverlayNeed DirectDraw::NeedOf(uint32_t width, uint32_t height, uint32_t fourCC) const {
    return vd::NeedOf(state_->config, width, height, fourCC);
}

unsigned long DirectDraw::OverlayMemoryFree() const { return MemoryFree(*state_); }

std::string OverlayNeed::Text() const { return Printed("%ux%u %s", width, height, fourCC != 0 ? "YUY2" : "RGB"); }

void DirectDraw::NewDesktop() {
    DirectDrawState &d = *state_;
    const Config &config = d.config;
    const int32_t pitch = static_cast<int32_t>((config.desktopWidth * BytesPerPixel(config) + 3u) & ~3u);
    std::vector<uint8_t> desktop(static_cast<size_t>(pitch) * config.desktopHeight, 0);
    d.desktop.swap(desktop);
    d.desktopPitch = pitch;
    ++d.desktopWrites;
}

void DirectDraw::LoseMemory(uint32_t kinds, bool newMode) {
    DirectDrawState &d = *state_;
    if (newMode) {
        ++d.mode;
    }
    for (auto &s : d.surfaces) {
        if (!s->alive()) {
            continue;
        }
        SurfaceMemory &m = *s->memory();
        if ((kinds & (m.primary ? PRIMARY_SURFACE : OVERLAY_SURFACES)) == 0) {
            continue;
        }
        CheckUnlocked(d, m); // what was written unlocked before the loss
        m.lost = true;
        m.locked = false;
        if (newMode && m.primary) {
            m.pixels = nullptr; // the old desktop went with its mode
        }
        if (m.primary) {
            d.primaryDestKey = DDCOLORKEY{};
        }
    }
    // What the overlay showed is gone with its memory, and its place with it.
    if (d.overlay.surface != nullptr && d.overlay.surface->lost) {
        d.overlay = HardwareOverlay{};
    }
}

void DirectDraw::SetBlitterBusy(bool busy) { state_->blitterBusy = busy; }

uint32_t DirectDraw::DesktopBytesPerPixel() const { return BytesPerPixel(state_->config); }

HeldObjects DirectDraw::Held() const {
    HeldObjects held;
    const DirectDrawState &d = *state_;
    for (const auto &dd : d.directDraws) {
        held.directDraws += dd->alive() ? 1 : 0;
    }
    for (const auto &s : d.surfaces) {
        held.surfaces += s->alive() ? 1 : 0;
    }
    return held;
}

void DirectDraw::CountObjects(LiveObjects &live) const {
    const HeldObjects held = Held();
    live.directDraws += held.directDraws;
    live.surfaces += held.surfaces + state_->orphans;
    for (const auto &s : state_->surfaces) {
        if (s->alive()) {
            const SurfaceMemory &m = *s->memory();
            live.surfaceList.push_back(HeldSurface{m.primary, m.width, m.height, m.fourCC, false});
        }
    }
    live.surfaceList.insert(live.surfaceList.end(), static_cast<size_t>(state_->orphans),
                            HeldSurface{false, 0, 0, 0, true});
}

int DirectDraw::ReleasedKept() const { return static_cast<int>(state_->released.size()); }

OverlayView DirectDraw::Overlay() const {
    const HardwareOverlay &o = state_->overlay;
    OverlayView view;
    view.surface = ViewOf(o.surface.get());
    view.visible = o.visible && view.surface.exists && !view.surface.lost;
    view.src = o.src;
    view.dst = o.dst;
    view.key = o.key;
    return view;
}

SurfaceView DirectDraw::SurfaceOf(const IDirectDrawSurface *surface) const {
    const VirtualSurface *known = VirtualDirectDraw::Known(*state_, surface);
    return known != nullptr && known->alive() ? ViewOf(known->memory().get()) : SurfaceView{};
}

SurfaceView DirectDraw::Desktop() const {
    DirectDrawState &d = *state_;
    SurfaceView view;
    view.exists = true;
    view.width = d.config.desktopWidth;
    view.height = d.config.desktopHeight;
    view.pitch = d.desktopPitch;
    view.bitsPerPixel = BytesPerPixel(d.config) * 8;
    view.pixels = d.desktop.data();
    return view;
}

DDCOLORKEY DirectDraw::PrimaryDestKey() const { return state_->primaryDestKey; }
int DirectDraw::DuplicateCount() const { return state_->duplicates; }
int DirectDraw::OverlaySurfacesCreated() const { return state_->overlaysCreated; }
int DirectDraw::UseAfterRelease() const { return state_->useAfterRelease; }

int DirectDraw::UnlockedWrites() {
    for (auto &s : state_->surfaces) {
        if (s->alive()) {
            CheckUnlocked(*state_, *s->memory());
        }
    }
    return state_->unlockedWrites;
}

uint64_t DirectDraw::DesktopWrites() const { return state_->desktopWrites; }
void DirectDraw::DesktopWritten() { ++state_->desktopWrites; }

HRESULT DirectDraw::DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer) {
    return TracedResult(state_->recorder, CallId::DirectDrawCreate, "", [&]() -> HRESULT {
        if (directDraw == nullptr || guid != nullptr || outer != nullptr) {
            return Refuse(VDERR_INVALIDPARAMS, "only the display's own DirectDraw: no GUID, no outer object, a slot");
        }
        auto object = std::make_unique<VirtualDirectDraw>(*state_);
        *directDraw = object.get();
        state_->directDraws.push_back(std::move(object));
        return DD_OK;
    });
}

} // namespace vd

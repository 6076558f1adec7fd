// The virtual DirectDraw: one display, its desktop as the primary surface,
// overlay surfaces in a limited overlay memory, and one hardware overlay.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "virtual_display/display_state.h"
#include "virtual_display/screen.h"

namespace vd {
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

unsigned long OverlayMemoryInUse();

// The layout of the virtual display's RGB overlay pixels.
constexpr DWORD RGB565_RED = 0xF800;
constexpr DWORD RGB565_GREEN = 0x07E0;
constexpr DWORD RGB565_BLUE = 0x001F;

bool Documented() { return TheDisplay().config.personality == Personality::Documented; }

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
void SealUnlocked(SurfaceMemory &m) {
    if (Documented() && !m.primary && m.pixels != nullptr) {
        m.unlockedSum = Checksum(m);
    }
}

// Documented: overlay memory that is not locked must hold what it was left
// with; a change is counted once.
void CheckUnlocked(SurfaceMemory &m) {
    if (!Documented() || m.primary || m.locked || m.pixels == nullptr) {
        return;
    }
    const uint64_t sum = Checksum(m);
    if (sum != m.unlockedSum) {
        ++TheDisplay().unlockedWrites;
        m.unlockedSum = sum;
    }
}

} // namespace

// The bookkeeping every object of the virtual DirectDraw shares: its
// reference count, the gate of its methods and Release. A call on a
// released object is counted and refused, as the objects stay in memory
// until the next reset.
template <typename Interface> class Counted : public Interface {
  public:
    bool alive() const { return refs_ > 0; }

    ULONG STDMETHODCALLTYPE Release() final {
        if (!alive()) {
            ++TheDisplay().useAfterRelease;
            return Record(releaseName_, this, onReleased_, ULONG{0}, false);
        }
        const std::string detail = ReleaseDetail(); // before the last reference takes what it names
        if (--refs_ == 0) {
            LastReleased();
        }
        return Record(releaseName_, this, detail, refs_, false);
    }

  protected:
    Counted(const char *releaseName, const char *onReleased) : releaseName_(releaseName), onReleased_(onReleased) {}
    ~Counted() = default;

    // The common gate of every method: a live object and no armed fault.
    HRESULT Enter(const char *name) {
        if (!alive()) {
            ++TheDisplay().useAfterRelease;
            return VDERR_INVALIDOBJECT;
        }
        return ShouldFail(name) ? VDERR_INJECTED : DD_OK;
    }

    // Ends the object's life without a Release of its holder's.
    void Kill() { refs_ = 0; }

    virtual std::string ReleaseDetail() const = 0;
    virtual void LastReleased() = 0;

  private:
    const char *releaseName_;
    const char *onReleased_;
    ULONG refs_ = 1;
};

class VirtualSurface final : public Counted<IDirectDrawSurface> {
  public:
    VirtualSurface(VirtualDirectDraw *owner, std::shared_ptr<SurfaceMemory> memory)
        : Counted("IDirectDrawSurface::Release", "on a released surface"), owner_(owner), memory_(std::move(memory)) {
        ++memory_->interfaces;
    }

    // Torn down with its DirectDraw object, never released by its holder.
    bool orphaned() const { return orphaned_; }
    void Orphan() {
        orphaned_ = true;
        Drop();
    }
    const std::shared_ptr<SurfaceMemory> &memory() const { return memory_; }
    VirtualDirectDraw *owner() const { return owner_; }

    // Gives up the memory when the last interface over it goes.
    void Drop() {
        Kill();
        if (--memory_->interfaces == 0) {
            CheckUnlocked(*memory_);
            HardwareOverlay &overlay = TheDisplay().overlay;
            if (overlay.surface == memory_) {
                overlay = HardwareOverlay{};
            }
            memory_->bytes.clear();
            memory_->bytes.shrink_to_fit();
            memory_->pixels = nullptr;
            memory_->overlayBytes = 0;
        }
        memory_.reset();
    }

    HRESULT STDMETHODCALLTYPE Blt(RECT *destRect, IDirectDrawSurface *source, RECT *sourceRect, DWORD flags,
                                  DDBLTFX *fx) override {
        const char *name = "IDirectDrawSurface::Blt";
        std::string detail = Name() + ", dest=" + RectText(destRect) + ", source=" + (source ? "set" : "null") +
                             ", sourceRect=" + RectText(sourceRect);
        char more[64];
        snprintf(more, sizeof more, ", flags=0x%lX, fill=0x%lX", flags, fx != nullptr ? fx->dwFillColor : 0ul);
        detail += more;
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, detail, rc, rc == VDERR_INJECTED);
        }
        if (flags != DDBLT_COLORFILL || source != nullptr || fx == nullptr || fx->dwSize != sizeof(DDBLTFX)) {
            return Record(name, this, detail, VDERR_UNSUPPORTED, false);
        }
        SurfaceMemory &m = *memory_;
        RECT r =
            destRect != nullptr ? *destRect : RECT{0, 0, static_cast<int32_t>(m.width), static_cast<int32_t>(m.height)};
        if (!Inside(r, m) || r.left >= r.right || r.top >= r.bottom) {
            return Record(name, this, detail, VDERR_INVALIDRECT, false);
        }
        FillSurface(m, r, fx->dwFillColor);
        return Record(name, this, detail, DD_OK, false);
    }

    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(DDSURFACEDESC *desc) override {
        const char *name = "IDirectDrawSurface::GetSurfaceDesc";
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, Name(), rc, rc == VDERR_INJECTED);
        }
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) {
            return Record(name, this, Name(), VDERR_INVALIDPARAMS, false);
        }
        // Documented: the address only from Lock.
        Describe(*desc, !Documented());
        char detail[96];
        snprintf(detail, sizeof detail, "%s: %lux%lu, pitch %ld, at %p", Name().c_str(), desc->dwWidth, desc->dwHeight,
                 desc->lPitch, desc->lpSurface);
        return Record(name, this, detail, DD_OK, false);
    }

    // The whole surface, one lock at a time over its memory, whatever
    // interface took it.
    HRESULT STDMETHODCALLTYPE Lock(RECT *rect, DDSURFACEDESC *desc, DWORD flags, HANDLE event) override {
        const char *name = "IDirectDrawSurface::Lock";
        char more[48];
        snprintf(more, sizeof more, ", flags=0x%lX", flags);
        std::string detail = Name() + ", rect=" + RectText(rect) + more;
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, detail, rc, rc == VDERR_INJECTED);
        }
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC) || event != nullptr) {
            return Record(name, this, detail, VDERR_INVALIDPARAMS, false);
        }
        if (rect != nullptr || memory_->primary) {
            return Record(name, this, detail, VDERR_UNSUPPORTED, false);
        }
        if (memory_->locked) {
            return Record(name, this, detail, VDERR_SURFACEBUSY, false);
        }
        CheckUnlocked(*memory_);
        memory_->locked = true;
        Describe(*desc, true);
        char at[32];
        snprintf(at, sizeof at, ", at %p", desc->lpSurface);
        return Record(name, this, detail + at, DD_OK, false);
    }

    // The address ties the unlock to its lock.
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID address) override {
        const char *name = "IDirectDrawSurface::Unlock";
        char detail[80];
        snprintf(detail, sizeof detail, "%s, address=%p", Name().c_str(), address);
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, detail, rc, rc == VDERR_INJECTED);
        }
        if (!memory_->locked) {
            return Record(name, this, detail, VDERR_NOTLOCKED, false);
        }
        if (address != memory_->pixels) {
            return Record(name, this, detail, VDERR_INVALIDPARAMS, false);
        }
        memory_->locked = false;
        SealUnlocked(*memory_);
        return Record(name, this, detail, DD_OK, false);
    }

    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, DDCOLORKEY *key) override {
        const char *name = "IDirectDrawSurface::SetColorKey";
        char detail[96];
        snprintf(detail, sizeof detail, "%s, flags=0x%lX, low=0x%lX, high=0x%lX", Name().c_str(), flags,
                 key ? key->dwColorSpaceLowValue : 0ul, key ? key->dwColorSpaceHighValue : 0ul);
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, detail, rc, rc == VDERR_INJECTED);
        }
        if (key == nullptr || flags != DDCKEY_DESTOVERLAY || !memory_->primary) {
            return Record(name, this, detail, VDERR_INVALIDPARAMS, false);
        }
        TheDisplay().primaryDestKey = *key;
        return Record(name, this, detail, DD_OK, false);
    }

    HRESULT STDMETHODCALLTYPE UpdateOverlay(RECT *sourceRect, IDirectDrawSurface *destSurface, RECT *destRect,
                                            DWORD flags, DDOVERLAYFX *fx) override;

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
    bool orphaned_ = false;
};

class VirtualDirectDraw final : public Counted<IDirectDraw> {
  public:
    VirtualDirectDraw() : Counted("IDirectDraw::Release", "on a released object") {}

    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
        const char *name = "IDirectDraw::SetCooperativeLevel";
        char detail[64];
        snprintf(detail, sizeof detail, "window=%p, flags=0x%lX", static_cast<void *>(window), flags);
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, detail, rc, rc == VDERR_INJECTED);
        }
        return Record(name, this, detail, flags == DDSCL_NORMAL ? DD_OK : VDERR_INVALIDPARAMS, false);
    }

    HRESULT STDMETHODCALLTYPE CreateSurface(DDSURFACEDESC *desc, IDirectDrawSurface **surface,
                                            IUnknown *outer) override {
        const char *name = "IDirectDraw::CreateSurface";
        std::string detail = DescribeRequest(desc);
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, detail, rc, rc == VDERR_INJECTED);
        }
        if (desc == nullptr || surface == nullptr || outer != nullptr || desc->dwSize != sizeof(DDSURFACEDESC) ||
            (desc->dwFlags & DDSD_CAPS) == 0) {
            return Record(name, this, detail, VDERR_INVALIDPARAMS, false);
        }
        std::shared_ptr<SurfaceMemory> memory;
        HRESULT rc = desc->ddsCaps.dwCaps == DDSCAPS_PRIMARYSURFACE ? MakePrimary(memory)
                     : desc->ddsCaps.dwCaps == DDSCAPS_OVERLAY      ? MakeOverlay(*desc, memory)
                                                                    : VDERR_INVALIDCAPS;
        if (rc == DD_OK) {
            *surface = Adopt(memory);
            detail += ", made " + static_cast<VirtualSurface *>(*surface)->Name();
        }
        return Record(name, this, detail, rc, false);
    }

    HRESULT STDMETHODCALLTYPE DuplicateSurface(IDirectDrawSurface *original, IDirectDrawSurface **duplicate) override {
        const char *name = "IDirectDraw::DuplicateSurface";
        VirtualSurface *source = Known(original);
        std::string detail = source != nullptr ? source->Name() : "unknown surface";
        if (HRESULT rc = Enter(name); rc != DD_OK) {
            return Record(name, this, detail, rc, rc == VDERR_INJECTED);
        }
        if (source == nullptr || !source->alive() || duplicate == nullptr || source->memory()->primary) {
            return Record(name, this, detail, VDERR_INVALIDOBJECT, false);
        }
        *duplicate = Adopt(source->memory());
        ++TheDisplay().duplicates;
        detail += ", made " + static_cast<VirtualSurface *>(*duplicate)->Name();
        return Record(name, this, detail, DD_OK, false);
    }

    static VirtualSurface *Known(const IDirectDrawSurface *surface) {
        for (auto &s : TheDisplay().surfaces) {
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
        for (auto &surface : TheDisplay().surfaces) {
            if (surface->owner() == this && surface->alive()) {
                surface->Orphan();
            }
        }
    }

    IDirectDrawSurface *Adopt(std::shared_ptr<SurfaceMemory> memory) {
        auto surface = std::make_unique<VirtualSurface>(this, std::move(memory));
        IDirectDrawSurface *result = surface.get();
        TheDisplay().surfaces.push_back(std::move(surface));
        return result;
    }

    static HRESULT MakePrimary(std::shared_ptr<SurfaceMemory> &memory) {
        Display &d = TheDisplay();
        for (auto &s : d.surfaces) {
            if (s->alive() && s->memory()->primary) {
                return VDERR_PRIMARYEXISTS; // the display has one
            }
        }
        memory = std::make_shared<SurfaceMemory>();
        memory->primary = true;
        memory->width = d.config.desktopWidth;
        memory->height = d.config.desktopHeight;
        memory->pitch = d.desktopPitch;
        memory->bitsPerPixel = DesktopBytesPerPixel() * 8;
        memory->pixels = d.desktop.data();
        return DD_OK;
    }

    static HRESULT MakeOverlay(const DDSURFACEDESC &desc, std::shared_ptr<SurfaceMemory> &memory) {
        const Display &d = TheDisplay();
        const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        if ((desc.dwFlags & needed) != needed) {
            return VDERR_INVALIDPARAMS;
        }
        const LONG width = static_cast<LONG>(desc.dwWidth);
        const LONG height = static_cast<LONG>(desc.dwHeight);
        if (width <= 0 || height <= 0) {
            return VDERR_INVALIDPARAMS;
        }
        if (desc.dwWidth > d.config.info.maxSurfaceWidth) {
            return VDERR_TOOWIDE;
        }
        const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
        uint32_t fourCC = 0;
        if (pf.dwSize != sizeof pf) {
            return DDERR_INVALIDPIXELFORMAT;
        } else if (pf.dwFlags == DDPF_FOURCC && pf.dwFourCC == FOURCC_YUY2) {
            fourCC = FOURCC_YUY2;
        } else if (pf.dwFlags != DDPF_RGB) {
            return DDERR_INVALIDPIXELFORMAT;
        } else if (Documented() && (pf.dwRGBBitCount != 16 || pf.dwRBitMask != RGB565_RED ||
                                    pf.dwGBitMask != RGB565_GREEN || pf.dwBBitMask != RGB565_BLUE)) {
            return DDERR_INVALIDPIXELFORMAT; // the layout is named, and an overlay's is 5-6-5
        }
        const uint64_t align = d.config.pitchAlign == 0 ? 1 : d.config.pitchAlign;
        // A YUY2 row holds whole pairs of pixels, which scan-out reads whole.
        const uint64_t rowBytes =
            fourCC == FOURCC_YUY2 ? (static_cast<uint64_t>(width) + 1) / 2 * 4 : static_cast<uint64_t>(width) * 2;
        const uint64_t pitch = (rowBytes + align - 1) / align * align;
        const uint64_t bytes = pitch * static_cast<uint64_t>(height);
        if (pitch > static_cast<uint64_t>(INT32_MAX)) {
            return VDERR_TOOWIDE; // a pitch is a LONG
        }
        // Beyond what this process can hold, the memory is not there either.
        if (bytes > d.config.info.overlayMemory - OverlayMemoryInUse() ||
            bytes + align - 1 > static_cast<uint64_t>(PTRDIFF_MAX)) {
            return VDERR_OUTOFVIDEOMEMORY;
        }
        memory = std::make_shared<SurfaceMemory>();
        memory->width = desc.dwWidth;
        memory->height = desc.dwHeight;
        memory->pitch = static_cast<int32_t>(pitch);
        memory->fourCC = fourCC;
        memory->overlayBytes = static_cast<unsigned long>(bytes);
        // The first row starts on the alignment of every other row, as in
        // video memory; the vector's own alignment is only the allocator's.
        try {
            memory->bytes.assign(static_cast<size_t>(bytes + align - 1), 0);
        } catch (const std::bad_alloc &) {
            memory.reset();
            return VDERR_OUTOFVIDEOMEMORY;
        }
        const uintptr_t base = reinterpret_cast<uintptr_t>(memory->bytes.data());
        memory->pixels = memory->bytes.data() + (align - base % align) % align;
        SealUnlocked(*memory);
        ++TheDisplay().overlaysCreated;
        return DD_OK;
    }

    static std::string DescribeRequest(const DDSURFACEDESC *desc) {
        if (desc == nullptr) {
            return "null";
        }
        char text[160];
        snprintf(text, sizeof text, "dwFlags=0x%lX, caps=0x%lX, %lux%lu, pixelFormat flags=0x%lX fourCC=0x%lX",
                 desc->dwFlags, desc->ddsCaps.dwCaps, desc->dwWidth, desc->dwHeight, desc->ddpfPixelFormat.dwFlags,
                 desc->ddpfPixelFormat.dwFourCC);
        return text;
    }
};

namespace {

unsigned long OverlayMemoryInUse() {
    unsigned long used = 0;
    std::set<const SurfaceMemory *> counted;
    for (auto &s : TheDisplay().surfaces) {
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
    }
    return view;
}

} // namespace

HRESULT STDMETHODCALLTYPE VirtualSurface::UpdateOverlay(RECT *sourceRect, IDirectDrawSurface *destSurface,
                                                        RECT *destRect, DWORD flags, DDOVERLAYFX *fx) {
    const char *name = "IDirectDrawSurface::UpdateOverlay";
    char more[96];
    snprintf(more, sizeof more, ", flags=0x%lX, key=0x%lX", flags,
             fx != nullptr ? fx->dckDestColorkey.dwColorSpaceLowValue : 0ul);
    const std::string detail = Name() + ", src=" + RectText(sourceRect) + ", dest=" + RectText(destRect) + more;
    if (HRESULT rc = Enter(name); rc != DD_OK) {
        return Record(name, this, detail, rc, rc == VDERR_INJECTED);
    }
    if (memory_->primary) {
        return Record(name, this, detail, VDERR_NOTOVERLAY, false);
    }
    VirtualSurface *dest = VirtualDirectDraw::Known(destSurface);
    if (dest == nullptr || !dest->alive() || !dest->memory()->primary) {
        return Record(name, this, detail, VDERR_INVALIDOBJECT, false);
    }
    const bool show = (flags & DDOVER_SHOW) != 0;
    const bool hide = (flags & DDOVER_HIDE) != 0;
    if (show == hide || ((flags & DDOVER_DDFX) != 0 && (fx == nullptr || fx->dwSize != sizeof(DDOVERLAYFX)))) {
        return Record(name, this, detail, VDERR_INVALIDPARAMS, false);
    }
    HardwareOverlay &overlay = TheDisplay().overlay;
    if (hide) {
        if (overlay.surface == memory_) {
            overlay.visible = false;
        }
        return Record(name, this, detail, DD_OK, false);
    }
    // Shown: the source must lie in this surface, as the scaler reads it.
    if (sourceRect == nullptr || destRect == nullptr || !Inside(*sourceRect, *memory_) ||
        sourceRect->left >= sourceRect->right || sourceRect->top >= sourceRect->bottom ||
        destRect->left >= destRect->right || destRect->top >= destRect->bottom) {
        return Record(name, this, detail, VDERR_INVALIDRECT, false);
    }
    overlay.surface = memory_;
    overlay.visible = true;
    overlay.src = *sourceRect;
    overlay.dst = *destRect;
    overlay.key = (flags & DDOVER_DDFX) != 0 ? fx->dckDestColorkey.dwColorSpaceLowValue
                                             : TheDisplay().primaryDestKey.dwColorSpaceLowValue;
    return Record(name, this, detail, DD_OK, false);
}

// The display boots on first use, so that a host which never touches the
// control interface still finds desktop memory behind the primary surface.
Display &TheDisplay() {
    static Display display;
    static bool booted = false;
    if (!booted) {
        booted = true; // before Reset, which comes back here
        Reset();
    }
    return display;
}

void ResetDirectDraw() {
    Display &d = TheDisplay();
    for (auto &s : d.surfaces) {
        if (s->alive()) {
            s->Drop();
        }
    }
    d.overlay = HardwareOverlay{};
    d.surfaces.clear();
    d.directDraws.clear();
}

LiveObjects Live() {
    const Display &d = TheDisplay();
    LiveObjects live;
    for (const auto &block : d.blocks) {
        ++live.blocks;
        live.blockBytes += static_cast<unsigned long>(block.second->bytes.size());
    }
    for (const auto &dd : d.directDraws) {
        live.directDraws += dd->alive() ? 1 : 0;
    }
    for (const auto &s : d.surfaces) {
        live.surfaces += s->alive() || s->orphaned() ? 1 : 0;
    }
    return live;
}

OverlayView Overlay() {
    const HardwareOverlay &o = TheDisplay().overlay;
    OverlayView view;
    view.surface = ViewOf(o.surface.get());
    view.visible = o.visible && view.surface.exists;
    view.src = o.src;
    view.dst = o.dst;
    view.key = o.key;
    return view;
}

SurfaceView SurfaceOf(const IDirectDrawSurface *surface) {
    const VirtualSurface *known = VirtualDirectDraw::Known(surface);
    return known != nullptr && known->alive() ? ViewOf(known->memory().get()) : SurfaceView{};
}

SurfaceView Desktop() {
    const Display &d = TheDisplay();
    SurfaceView view;
    view.exists = true;
    view.width = d.config.desktopWidth;
    view.height = d.config.desktopHeight;
    view.pitch = d.desktopPitch;
    view.bitsPerPixel = DesktopBytesPerPixel() * 8;
    view.pixels = const_cast<uint8_t *>(d.desktop.data());
    return view;
}

DDCOLORKEY PrimaryDestKey() { return TheDisplay().primaryDestKey; }
int DuplicateCount() { return TheDisplay().duplicates; }
int OverlaySurfacesCreated() { return TheDisplay().overlaysCreated; }
int UseAfterRelease() { return TheDisplay().useAfterRelease; }

int UnlockedWrites() {
    for (auto &s : TheDisplay().surfaces) {
        if (s->alive()) {
            CheckUnlocked(*s->memory());
        }
    }
    return TheDisplay().unlockedWrites;
}

} // namespace vd

using namespace vd;

extern "C" HRESULT WINAPI DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer) {
    const char *name = "DirectDrawCreate";
    const bool injected = ShouldFail(name);
    HRESULT rc = DD_OK;
    if (injected) {
        rc = VDERR_INJECTED;
    } else if (directDraw == nullptr || guid != nullptr || outer != nullptr) {
        rc = VDERR_INVALIDPARAMS;
    } else {
        auto object = std::make_unique<VirtualDirectDraw>();
        *directDraw = object.get();
        TheDisplay().directDraws.push_back(std::move(object));
    }
    return Record(name, nullptr, "", rc, injected);
}

// The virtual DirectDraw that the library's tests rely on: its overlay
// memory's alignment and limits, and its documented personality: the RGB
// requests it takes, an address only under Lock, one lock at a time, and the
// report of memory written while it was not locked.
#include "fixture.h"
#include "records.h"

namespace {

class VirtualDirectDrawTest : public DisplayTest {
  protected:
    vd::Personality DisplayPersonality() const override { return personality; }

    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    }
    void TearDown() override {
        directDraw->Release();
        EXPECT_TRUE(vd::Live().empty()) << vd::Live().Describe();
        EXPECT_EQ(vd::UseAfterRelease(), 0);
    }

    // Boots the display again with config and makes a DirectDraw object on it.
    void Reboot(const vd::Config &config) {
        directDraw->Release();
        Boot(config);
        ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    }

    IDirectDrawSurface *Create(DDSURFACEDESC desc) {
        IDirectDrawSurface *surface = nullptr;
        EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }

    vd::Personality personality = vd::Personality::Documented;
    IDirectDraw *directDraw = nullptr;
};

TEST_F(VirtualDirectDrawTest, AnRgbOverlayRequestNamesItsLayout) {
    const DWORD yuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
    DDSURFACEDESC bare = records::OverlayRequest(64, 32);
    DDSURFACEDESC noMasks = bare;
    noMasks.ddpfPixelFormat.dwRGBBitCount = 16;
    DDSURFACEDESC wide = records::Rgb565Request(64, 32);
    wide.ddpfPixelFormat.dwRGBBitCount = 32;
    const struct {
        const char *name;
        DDSURFACEDESC request;
        HRESULT documented, byDefault;
    } cases[] = {
        {"bare RGB", bare, DDERR_INVALIDPIXELFORMAT, DD_OK},
        {"16 bits, no masks", noMasks, DDERR_INVALIDPIXELFORMAT, DD_OK},
        {"32 bits", wide, DDERR_INVALIDPIXELFORMAT, DD_OK},
        {"5-6-5", records::Rgb565Request(64, 32), DD_OK, DD_OK},
        {"YUY2", records::OverlayRequest(64, 32, yuy2), DD_OK, DD_OK},
    };
    for (vd::Personality p : BOTH_PERSONALITIES) {
        personality = p;
        Reboot(Configured());
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << PersonalityName(p) << ", " << c.name);
            DDSURFACEDESC request = c.request;
            IDirectDrawSurface *surface = nullptr;
            const HRESULT rc = directDraw->CreateSurface(&request, &surface, nullptr);
            EXPECT_EQ(rc, Documented() ? c.documented : c.byDefault);
            if (rc == DD_OK) {
                surface->Release();
            } else {
                EXPECT_EQ(surface, nullptr);
            }
        }
    }
}

TEST_F(VirtualDirectDrawTest, TheAddressComesOnlyFromLockAndOneLockIsHeldAtATime) {
    IDirectDrawSurface *surface = Create(records::Rgb565Request(64, 32));
    const vd::SurfaceView view = vd::SurfaceOf(surface);
    DDSURFACEDESC desc = records::Description();
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.lpSurface, nullptr);
    EXPECT_EQ(desc.dwFlags & DDSD_LPSURFACE, 0u);
    EXPECT_EQ(desc.lPitch, view.pitch);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);

    DDSURFACEDESC locked = records::Description();
    ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(locked.lpSurface, view.pixels);
    EXPECT_NE(locked.dwFlags & DDSD_LPSURFACE, 0u);
    EXPECT_EQ(locked.lPitch, view.pitch);
    EXPECT_TRUE(vd::SurfaceOf(surface).locked);
    desc = records::Description();
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.lpSurface, nullptr) << "not from the description, even while locked";

    // The lock is the memory's: a duplicate over it finds it held.
    IDirectDrawSurface *duplicate = nullptr;
    ASSERT_EQ(directDraw->DuplicateSurface(surface, &duplicate), DD_OK);
    DDSURFACEDESC again = records::Description();
    EXPECT_EQ(surface->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), vd::VDERR_SURFACEBUSY);
    EXPECT_EQ(duplicate->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), vd::VDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(view.pixels + 2), vd::VDERR_INVALIDPARAMS) << "not the lock's address";
    EXPECT_EQ(duplicate->Unlock(view.pixels), DD_OK);
    EXPECT_FALSE(vd::SurfaceOf(surface).locked);
    EXPECT_EQ(surface->Unlock(view.pixels), DDERR_NOTLOCKED);
    RECT part{0, 0, 8, 8};
    EXPECT_EQ(surface->Lock(&part, &again, DDLOCK_WAIT, nullptr), vd::VDERR_UNSUPPORTED) << "whole surfaces only";
    duplicate->Release();
    surface->Release();
}

// A released object stays in memory, so that a call on it is caught,
// counted and refused, while it is among the latest RELEASED_KEPT released:
// a host that makes and releases objects without end leaves the display
// keeping no more than those.
TEST_F(VirtualDirectDrawTest, ReleasedObjectsAreKeptWithinALimitAndACallOnOneIsCaught) {
    const DDSURFACEDESC request = records::Rgb565Request(16, 16);
    IDirectDrawSurface *oldest = nullptr;
    IDirectDraw *oldestDirectDraw = nullptr;
    for (size_t i = 0; i < 3 * vd::RELEASED_KEPT; ++i) {
        IDirectDraw *made = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &made, nullptr), DD_OK);
        IDirectDrawSurface *surface = nullptr;
        DDSURFACEDESC desc = request;
        ASSERT_EQ(made->CreateSurface(&desc, &surface, nullptr), DD_OK);
        surface->Release();
        made->Release();
        ASSERT_LE(static_cast<size_t>(vd::ReleasedKept()), vd::RELEASED_KEPT);
        // Released RELEASED_KEPT - 2 objects before the run's end: the
        // oldest two kept at its end.
        if (i == 3 * vd::RELEASED_KEPT - vd::RELEASED_KEPT / 2) {
            oldest = surface;
            oldestDirectDraw = made;
        }
    }
    EXPECT_EQ(static_cast<size_t>(vd::ReleasedKept()), vd::RELEASED_KEPT);
    EXPECT_EQ(vd::UseAfterRelease(), 0);
    DDSURFACEDESC desc = records::Description();
    EXPECT_EQ(oldest->GetSurfaceDesc(&desc), vd::VDERR_INVALIDOBJECT);
    EXPECT_EQ(oldest->Release(), 0u);
    EXPECT_EQ(oldestDirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), vd::VDERR_INVALIDOBJECT);
    EXPECT_EQ(vd::UseAfterRelease(), 3);
    Reboot(Configured()); // the count back to 0 for the fixture's end
}

TEST_F(VirtualDirectDrawTest, MemoryWrittenWhileNotLockedIsReportedOnce) {
    IDirectDrawSurface *surface = Create(records::Rgb565Request(64, 32));
    uint8_t *pixels = vd::SurfaceOf(surface).pixels;
    DDSURFACEDESC desc = records::Description();
    auto lock = [&] { ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK); };
    auto unlock = [&] { ASSERT_EQ(surface->Unlock(desc.lpSurface), DD_OK); };

    lock();
    pixels[0] = 1; // under the lock
    unlock();
    EXPECT_EQ(vd::UnlockedWrites(), 0);
    lock();
    EXPECT_EQ(vd::UnlockedWrites(), 0);
    unlock();

    pixels[100] = 2; // found at the next Lock
    lock();
    EXPECT_EQ(vd::UnlockedWrites(), 1);
    unlock();
    EXPECT_EQ(vd::UnlockedWrites(), 1);

    pixels[64] = 3; // found when asked
    EXPECT_EQ(vd::UnlockedWrites(), 2);
    EXPECT_EQ(vd::UnlockedWrites(), 2) << "counted once";

    pixels[65] = 4; // found when the memory goes
    surface->Release();
    EXPECT_EQ(vd::UnlockedWrites(), 3);
}

TEST_F(VirtualDirectDrawTest, TheDefaultPersonalityGivesTheAddressAndReportsNoWrites) {
    personality = vd::Personality::Default;
    Reboot(Configured());
    DDSURFACEDESC request = records::OverlayRequest(64, 32);
    IDirectDrawSurface *surface = Create(request);
    DDSURFACEDESC desc = records::Description();
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.lpSurface, vd::SurfaceOf(surface).pixels);
    static_cast<uint8_t *>(desc.lpSurface)[0] = 1;
    EXPECT_EQ(vd::UnlockedWrites(), 0) << "its memory is the host's to write";
    surface->Release();
}

// Overlay memory as in video memory: every row, the first one included,
// starts on the configured alignment.
TEST_F(VirtualDirectDrawTest, OverlayRowsStartOnTheDisplaysAlignment) {
    for (uint32_t align : {64u, 256u, 4096u}) {
        vd::Config config;
        config.pitchAlign = align;
        Reboot(config);
        IDirectDrawSurface *surface = Create(records::OverlayRequest(100, 10));
        DDSURFACEDESC desc = records::Description();
        ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(desc.lpSurface) % align, 0u) << align;
        EXPECT_EQ(desc.lPitch % static_cast<LONG>(align), 0) << align;
        surface->Release();
    }
}

// Surfaces whose rows a pitch cannot span, or whose bytes this process
// cannot hold, are refused however much overlay memory the display has.
TEST_F(VirtualDirectDrawTest, SurfacesBeyondWhatAPitchOrTheProcessHoldsAreRefused) {
    vd::Config config;
    config.info.maxSurfaceWidth = 0xFFFFFFFF;
    config.info.overlayMemory = 0xFFFFFFFF;
    Reboot(config);
    const struct {
        DWORD width, height;
        HRESULT result;
    } cases[] = {
        {0x40000001, 1, vd::VDERR_TOOWIDE},          // 2^31 + 2 bytes a row
        {0x3FFFFFE0, 2, vd::VDERR_OUTOFVIDEOMEMORY}, // rows a pitch spans, 4 GiB in all
        {0x10000000, 4, vd::VDERR_OUTOFVIDEOMEMORY}, // 2 GiB
    };
    for (const auto &c : cases) {
        DDSURFACEDESC desc = records::OverlayRequest(c.width, c.height);
        IDirectDrawSurface *surface = nullptr;
        EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), c.result) << c.width << " x " << c.height;
        EXPECT_EQ(surface, nullptr);
    }
}

} // namespace

// ---- What a desktop does: lost surfaces, a change of mode, a busy blitter ----

// A lost surface answers every method but Release, IsLost and Restore with
// DDERR_SURFACELOST, its lock gone with its memory; Restore gives it new
// memory, zero, at another address, and one that was not lost is left as
// it is.
TEST_F(VirtualDirectDrawTest, ALostSurfaceAnswersLostUntilRestoreGivesItNewMemory) {
    for (vd::Personality p : BOTH_PERSONALITIES) {
        SCOPED_TRACE(PersonalityName(p));
        personality = p;
        Reboot(Configured());
        IDirectDrawSurface *primary = Create(records::PrimaryRequest());
        IDirectDrawSurface *overlay = Create(records::Rgb565Request(64, 32));
        DDSURFACEDESC desc = records::Description();
        ASSERT_EQ(overlay->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        uint8_t *const before = static_cast<uint8_t *>(desc.lpSurface);
        before[0] = 0x5A;
        vd::LoseSurfaces(vd::OVERLAY_SURFACES);
        EXPECT_TRUE(vd::SurfaceOf(overlay).lost);
        EXPECT_FALSE(vd::SurfaceOf(overlay).locked) << "the loss took the lock";
        EXPECT_EQ(primary->IsLost(), DD_OK);
        EXPECT_EQ(overlay->IsLost(), DDERR_SURFACELOST);
        RECT src{0, 0, 64, 32}, dst{0, 0, 64, 32};
        DDOVERLAYFX fx = records::OverlayFx();
        DDBLTFX blt{};
        blt.dwSize = sizeof blt;
        DDCOLORKEY key{};
        EXPECT_EQ(overlay->Unlock(before), DDERR_SURFACELOST);
        EXPECT_EQ(overlay->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
        EXPECT_EQ(overlay->GetSurfaceDesc(&desc), DDERR_SURFACELOST);
        EXPECT_EQ(overlay->UpdateOverlay(&src, primary, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx), DDERR_SURFACELOST);
        EXPECT_EQ(primary->Restore(), DD_OK) << "not lost: nothing to do";
        vd::LoseSurfaces(vd::PRIMARY_SURFACE);
        EXPECT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &blt), DDERR_SURFACELOST);
        EXPECT_EQ(primary->SetColorKey(DDCKEY_DESTOVERLAY, &key), DDERR_SURFACELOST);
        EXPECT_EQ(primary->Restore(), DD_OK);
        EXPECT_EQ(overlay->UpdateOverlay(&src, primary, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx), DDERR_SURFACELOST);

        EXPECT_EQ(overlay->Restore(), DD_OK);
        const vd::SurfaceView restored = vd::SurfaceOf(overlay);
        EXPECT_FALSE(restored.lost);
        EXPECT_NE(restored.pixels, before);
        EXPECT_EQ(restored.pixels[0], 0) << "the pixels are not given back";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(restored.pixels) % vd::CurrentConfig().pitchAlign, 0u);
        EXPECT_EQ(overlay->IsLost(), DD_OK);
        EXPECT_EQ(overlay->UpdateOverlay(&src, primary, &dst, DDOVER_SHOW | DDOVER_DDFX, &fx), DD_OK);
        EXPECT_EQ(overlay->Unlock(restored.pixels), DDERR_NOTLOCKED);
        overlay->Release();
        primary->Release();
        EXPECT_EQ(vd::UnlockedWrites(), 0) << "what is written into lost memory is not the surface's";
    }
}

// After a change of mode every surface is lost and Restore answers
// DDERR_WRONGMODE; surfaces made in the new mode work, at its size and
// depth, and the display driver reports them.
TEST_F(VirtualDirectDrawTest, AfterAModeChangeOnlySurfacesMadeAnewWork) {
    IDirectDrawSurface *primary = Create(records::PrimaryRequest());
    IDirectDrawSurface *overlay = Create(records::Rgb565Request(64, 32));
    vd::Mode mode = vd::CurrentMode();
    mode.desktopWidth = 640;
    mode.desktopHeight = 480;
    mode.displayBits = 32;
    mode.maxSurfaceWidth = 32;
    vd::ChangeMode(mode);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(overlay->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    EXPECT_EQ(overlay->Restore(), DDERR_WRONGMODE);
    EXPECT_FALSE(vd::SurfaceOf(primary).exists) << "the old desktop went with its mode";
    IDirectDrawSurface *refused = nullptr;
    DDSURFACEDESC request = records::PrimaryRequest();
    EXPECT_NE(directDraw->CreateSurface(&request, &refused, nullptr), DD_OK) << "one primary surface";
    primary->Release();
    overlay->Release();
    primary = Create(records::PrimaryRequest());
    DDSURFACEDESC desc = records::Description();
    ASSERT_EQ(primary->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.dwHeight, 480u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
    request = records::Rgb565Request(64, 32);
    EXPECT_NE(directDraw->CreateSurface(&request, &refused, nullptr), DD_OK) << "wider than the new mode holds";
    overlay = Create(records::Rgb565Request(32, 32));
    EXPECT_EQ(overlay->Restore(), DD_OK);
    const DisplayInfo info = vd::CurrentConfig().info;
    EXPECT_EQ(info.displayBits, 32u);
    EXPECT_EQ(info.extentA, 640u);
    EXPECT_EQ(info.extentB, 480u);
    EXPECT_EQ(info.maxSurfaceWidth, 32u);
    EXPECT_EQ(vd::Desktop().width, 640u);
    overlay->Release();
    primary->Release();
}

TEST_F(VirtualDirectDrawTest, ABusyBlitterRefusesAFillThatDoesNotWait) {
    IDirectDrawSurface *primary = Create(records::PrimaryRequest());
    DDBLTFX blt{};
    blt.dwSize = sizeof blt;
    blt.dwFillColor = 0x1234;
    RECT area{0, 0, 4, 4};
    const uint16_t wallpaper = *reinterpret_cast<uint16_t *>(vd::Desktop().pixels);
    vd::SetBlitterBusy(true);
    EXPECT_EQ(primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &blt), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(*reinterpret_cast<uint16_t *>(vd::Desktop().pixels), wallpaper) << "nothing filled";
    EXPECT_EQ(primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &blt), DD_OK);
    EXPECT_EQ(*reinterpret_cast<uint16_t *>(vd::Desktop().pixels), 0x1234u);
    vd::SetBlitterBusy(false);
    blt.dwFillColor = 0x4321;
    EXPECT_EQ(primary->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &blt), DD_OK);
    EXPECT_EQ(*reinterpret_cast<uint16_t *>(vd::Desktop().pixels), 0x4321u);
    primary->Release();
}

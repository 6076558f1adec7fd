// A desktop's events in the middle of the library's calls: while a host
// plays frames and moves its window, another thread changes the display's
// mode, takes the surfaces away, keeps the blitter busy and paints the
// desktop, through the C controls and the C++ ones, and a third reads the
// screen. Nothing is used after it is freed (the sanitizers' build runs
// this), a copy after a lock that succeeded succeeds, every call answers a
// code a lost surface or another mode can cause, and once the desktop is
// quiet again the next placement shows the next frame.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pictures.h"
#include "stream_fixture.h"

namespace {

using library::State;

constexpr int FRAMES = 400;
constexpr int FRAMES_PER_MOVE = 20;
// The desktop's events and the viewer's screens keep pace with the frames,
// a few each, wherever among the frame's calls they happen to come.
constexpr int EVENTS_PER_FRAME = 3;
constexpr int SCREENS_PER_FRAME = 1;
constexpr int32_t SMALL_W = 176, SMALL_H = 144, LARGE_W = 352, LARGE_H = 288;
constexpr uint16_t RED565 = 0xF800;

// Modes the window's placement lies inside and the overlay's memory holds
// the largest surface in: 16, 32, 8 and 24 bits.
const ZelVdMode MODES[] = {
    {sizeof(ZelVdMode), 1024, 768, 16, 1024, 4u << 20, {0, 0}},
    {sizeof(ZelVdMode), 800, 600, 32, 1024, 4u << 20, {0, 0}},
    {sizeof(ZelVdMode), 640, 480, 8, 1024, 2u << 20, {0, 0}},
    {sizeof(ZelVdMode), 1280, 1024, 24, 1280, 8u << 20, {0, 0}},
};

vd::Mode InCpp(const ZelVdMode &m) {
    return vd::Mode{m.desktopWidth, m.desktopHeight, m.displayBits, m.maxSurfaceWidth, m.overlayMemory};
}

// What a lost surface, another mode or a busy blitter may make a call answer.
bool ADesktopsAnswer(int32_t rc) {
    return rc == RC_OK || rc == RC_SURFACE_LOST || rc == RC_OVERLAY_FAILED || rc == RC_NO_VIDEO_MEMORY;
}

struct Findings {
    std::atomic<bool> playing{true};
    std::atomic<int> frames{0};
    std::atomic<int> wrong{0};
    std::atomic<int> events{0}, screens{0};
    std::string first; // written by the player alone

    void Expect(bool held, const std::string &what) {
        if (!held && wrong.fetch_add(1) == 0) {
            first = what;
        }
    }
};

// The host: a frame at a time through its lock, and a move of its window
// now and then.
void Play(Findings &findings, StreamTable *stream) {
    std::vector<uint16_t> frame(static_cast<size_t>(LARGE_W) * LARGE_H);
    for (int f = 0; f < FRAMES; ++f) {
        if (f % FRAMES_PER_MOVE == 0) {
            const bool large = f / FRAMES_PER_MOVE % 2 == 0;
            const PlacementBlock placement = records::Placement(large ? LARGE_W : SMALL_W, large ? LARGE_H : SMALL_H);
            const int32_t rc = stream->SetPlacement(stream, &placement);
            findings.Expect(ADesktopsAnswer(rc), std::string("SetPlacement answered ") + zelResultName(rc));
            stream->StartVideo(stream);
        }
        std::fill(frame.begin(), frame.end(), static_cast<uint16_t>(f * 0x0841));
        LockInfo info{};
        const int32_t locked = stream->Lock(stream, &info);
        findings.Expect(ADesktopsAnswer(locked), std::string("Lock answered ") + zelResultName(locked));
        if (locked != RC_OK) {
            continue;
        }
        // The smaller surface's rectangle lies inside either size.
        const ZelRect rect{0, 0, SMALL_W, SMALL_H};
        const int32_t copied = stream->CopyToSurface(stream, frame.data(), LARGE_W * 2, &rect, &info, &rect);
        findings.Expect(copied == RC_OK, std::string("a copy after a lock answered ") + zelResultName(copied));
        const int32_t unlocked = stream->Unlock(stream);
        findings.Expect(ADesktopsAnswer(unlocked), std::string("Unlock answered ") + zelResultName(unlocked));
        findings.frames.fetch_add(1);
    }
}

// Waits until the frames played allow another of count's, each frame perFrame.
bool MayGoOn(const Findings &findings, const std::atomic<int> &count, int perFrame) {
    while (findings.playing.load() && count.load() >= (findings.frames.load() + 1) * perFrame) {
        std::this_thread::yield();
    }
    return findings.playing.load();
}

// The desktop: every event of both interfaces, in a fixed pseudo-random order.
void Disturb(Findings &findings) {
    uint32_t seed = 12345;
    bool busy = false;
    while (MayGoOn(findings, findings.events, EVENTS_PER_FRAME)) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pick = seed >> 16;
        const ZelVdMode &mode = MODES[pick / 16 % (sizeof MODES / sizeof MODES[0])];
        const uint32_t kinds = pick / 64 % 3 + 1;
        const ZelRect area = records::Rect(pick % 97, pick % 89, pick % 97 + 300, pick % 89 + 200);
        switch (pick % 10) {
        case 0: vd::ChangeMode(InCpp(mode)); break;
        case 1: zelVdChangeMode(&mode); break;
        case 2: vd::LoseSurfaces(kinds); break;
        case 3: zelVdLoseSurfaces(kinds); break;
        case 4: vd::SetBlitterBusy(busy = !busy); break;
        case 5: zelVdSetBlitterBusy(busy = !busy); break;
        case 6: vd::FillDesktop(area, vd::Rgb{0, 128, 0}); break;
        case 7: zelVdFillDesktop(&area, 0x008000); break;
        case 8: vd::RestoreDesktop(area); break;
        default: zelVdRestoreDesktop(&area); break;
        }
        findings.events.fetch_add(1);
    }
}

// A viewer: the screen read at the size the mode had a moment before,
// which a change of mode in between makes too small, never overrun.
void View(Findings &findings) {
    std::vector<uint8_t> rgb;
    std::atomic<int> tries{0};
    while (MayGoOn(findings, tries, SCREENS_PER_FRAME)) {
        tries.fetch_add(1);
        ZelVdMode mode{};
        zelVdGetMode(&mode);
        rgb.assign(static_cast<size_t>(mode.desktopWidth) * mode.desktopHeight * 3, 0);
        const int32_t rc = zelVdReadScreen(rgb.data(), static_cast<uint32_t>(rgb.size()));
        findings.screens.fetch_add(rc == VD_OK ? 1 : 0);
    }
}

using DesktopEventsTest = InBothPersonalities<StreamTest>;
INSTANTIATE_TEST_SUITE_P(Personality, DesktopEventsTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

TEST_P(DesktopEventsTest, ComeBetweenTheLibrarysCallsAndThePlacementAfterThemShowsTheFrame) {
    vd::UseVirtualClock(0, 1); // the stop waits in clock readings, not real time
    const PlacementBlock large = records::Placement(LARGE_W, LARGE_H);
    StreamTable *stream = OpenOk(records::Format(PIXEL_FORMAT_RGB_2, large));
    Findings findings;
    std::thread desktop(Disturb, std::ref(findings));
    std::thread viewer(View, std::ref(findings));
    Play(findings, stream);
    findings.playing = false;
    desktop.join();
    viewer.join();
    EXPECT_EQ(findings.wrong.load(), 0) << findings.first;
    EXPECT_GT(findings.events.load(), 0);
    EXPECT_GT(findings.screens.load(), 0);
    EXPECT_EQ(State().lockCount, 0);

    // The desktop quiet in its first mode: the next placement and frame show.
    vd::SetBlitterBusy(false);
    vd::ChangeMode(InCpp(MODES[0]));
    const vd::Picture wallpaper = vd::ComposeScreen();
    ASSERT_EQ(stream->SetPlacement(stream, &large), RC_OK);
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    const std::vector<uint16_t> frame(static_cast<size_t>(LARGE_W) * LARGE_H, RED565);
    const ZelRect whole{0, 0, LARGE_W, LARGE_H};
    EXPECT_EQ(stream->CopyToSurface(stream, frame.data(), LARGE_W * 2, &whole, &info, &whole), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    vd::Picture expected = wallpaper;
    for (int32_t y = large.overlayDstRect.top; y < large.overlayDstRect.bottom; ++y) {
        for (int32_t x = large.overlayDstRect.left; x < large.overlayDstRect.right; ++x) {
            expected.Set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), vd::Rgb{255, 0, 0});
        }
    }
    EXPECT_TRUE(SamePicture(vd::ComposeScreen(), expected));
    CloseEverything({stream});
}

} // namespace

// Copies between host buffers and the locked overlay surface: geometry,
// strides, empty and refused rectangles, and the order of the checks.
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "fixture.h"
#include "pictures.h"
#include "stream/stream.h"
#include "stream_fixture.h"
#include "transfer/frame_copy.h"

namespace {

using library::State;

constexpr uint16_t SENTINEL = 0xEEEE;

// A buffer pixel names its memory row and column: no two pixels of a test
// buffer are alike and none equals the sentinel.
uint16_t PixelAt(int column, int memoryRow) { return static_cast<uint16_t>(memoryRow * 256 + column); }

// Host pixels, memory row after memory row.
struct HostBuffer {
    HostBuffer(int width_, int rows_, bool fill = true) : width(width_), rows(rows_), pixels(width_ * rows_, SENTINEL) {
        for (int r = 0; fill && r < rows; ++r) {
            for (int c = 0; c < width; ++c) {
                pixels[r * width + c] = PixelAt(c, r);
            }
        }
    }
    uint16_t At(int column, int memoryRow) const { return pixels[memoryRow * width + column]; }
    int32_t Stride() const { return width * 2; }
    void *Base() { return pixels.data(); }
    int width, rows;
    std::vector<uint16_t> pixels;
};

// The driver open with a stream, an overlay surface described in the
// driver's state, the lock held and a LockInfo as Lock fills it.
class FrameCopyTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        stream = OpenOk(records::Format(2, records::Placement(40, 24)));
        current = State().overlay.overlaySurface;
        MakeSurface(40, 24);
    }

    // What a test took apart is put back, the surfaces it replaced are given
    // up, and the stream and the driver close, leaving nothing behind.
    void TearDown() override {
        State().overlay.overlaySurface = current;
        State().overlay.stage = zel::SurfaceStage::Made;
        library::SetLockCount(0);
        stream->size = STREAM_TABLE_SIZE;
        for (IDirectDrawSurface *surface : replaced) {
            surface->Release();
        }
        CloseEverything({stream});
    }

    // The surface made takes the place of the one before, which is kept until
    // the end: a test may still read its memory.
    void MakeSurface(DWORD width, DWORD height) {
        DDSURFACEDESC desc = records::OverlayRequest(width, height);
        IDirectDrawSurface *surface = nullptr;
        ASSERT_EQ(State().directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
        replaced.push_back(current);
        current = surface;
        State().overlay.overlayDesc = desc;
        State().overlay.overlaySurface = surface;
        Relock();
        FillSurface(SENTINEL);
    }

    // The lock held and the info record as a fresh Lock leaves it.
    void Relock() {
        library::SetLockCount(1);
        info = LockInfo{};
        info.size = 20;
        info.surfaceAddress = State().overlay.overlayDesc.lpSurface;
        info.pitch = State().overlay.overlayDesc.lPitch;
    }

    uint16_t *SurfaceRow(int row) {
        return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(State().overlay.overlayDesc.lpSurface) +
                                            row * State().overlay.overlayDesc.lPitch);
    }
    uint16_t SurfaceAt(int column, int row) { return SurfaceRow(row)[column]; }
    void FillSurface(uint16_t value) {
        for (DWORD r = 0; r < State().overlay.overlayDesc.dwHeight; ++r) {
            for (DWORD c = 0; c < State().overlay.overlayDesc.dwWidth; ++c) {
                SurfaceRow(static_cast<int>(r))[c] = value;
            }
        }
    }
    // Surface pixels that differ from every buffer pixel and the sentinel.
    void FillSurfacePattern() {
        for (DWORD r = 0; r < State().overlay.overlayDesc.dwHeight; ++r) {
            for (DWORD c = 0; c < State().overlay.overlayDesc.dwWidth; ++c) {
                SurfaceRow(static_cast<int>(r))[c] = static_cast<uint16_t>(0x8000 | r << 8 | c);
            }
        }
    }
    // Every surface byte, padding included.
    std::vector<uint8_t> SurfaceBytes() {
        const uint8_t *bytes = static_cast<uint8_t *>(State().overlay.overlayDesc.lpSurface);
        return {bytes, bytes + State().overlay.overlayDesc.dwHeight * State().overlay.overlayDesc.lPitch};
    }

    int32_t To(const void *buffer, int32_t stride, const ZelRect &surfaceRect, const ZelRect &bufferRect) {
        return zel::CopyToSurface(stream, buffer, stride, &surfaceRect, &info, &bufferRect);
    }
    int32_t From(void *buffer, int32_t stride, const ZelRect &surfaceRect, const ZelRect &bufferRect) {
        return zel::CopyFromSurface(stream, &info, &surfaceRect, buffer, stride, &bufferRect);
    }

    StreamTable *stream = nullptr;
    LockInfo info{};
    IDirectDrawSurface *current = nullptr;
    std::vector<IDirectDrawSurface *> replaced;
};

TEST_F(FrameCopyTest, RoundTripMovesTheRectangleAndNothingElse) {
    HostBuffer source(48, 30);               // stride 96 bytes, more than the 64 of a row
    const ZelRect surfaceRect{5, 3, 37, 19}; // 32 x 16 of a 40 x 24 surface, pitch 128
    const ZelRect sourceRect{6, 4, 6, 4};    // only its left and top edges count
    vd::ClearTrace();
    ASSERT_EQ(To(source.Base(), source.Stride(), surfaceRect, sourceRect), RC_OK);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 40; ++c) {
            const bool inside = c >= 5 && c < 37 && r >= 3 && r < 19;
            ASSERT_EQ(SurfaceAt(c, r), inside ? source.At(c - 5 + 6, r - 3 + 4) : SENTINEL) << c << "," << r;
        }
    }

    HostBuffer back(33, 18, false); // an odd stride, 66 bytes
    const ZelRect backRect{1, 2, 0, 0};
    ASSERT_EQ(From(back.Base(), back.Stride(), surfaceRect, backRect), RC_OK);
    for (int r = 0; r < 18; ++r) {
        for (int c = 0; c < 33; ++c) {
            const bool inside = c >= 1 && r >= 2;
            ASSERT_EQ(back.At(c, r), inside ? source.At(c - 1 + 6, r - 2 + 4) : SENTINEL) << c << "," << r;
        }
    }
    EXPECT_TRUE(vd::Trace().empty()) << "a copy makes no platform call";
}

TEST_F(FrameCopyTest, NegativeStrideStartsAtTheBufferRectanglesBottomRow) {
    MakeSurface(64, 16);
    HostBuffer source(200, 100); // 400 bytes a row, bottom row first
    const ZelRect surfaceRect{0, 0, 50, 10};
    // Neither the top nor the right edge of the buffer rectangle is read.
    for (int32_t edge : {0, 37, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(edge);
        FillSurface(SENTINEL);
        ASSERT_EQ(To(source.Base(), -400, surfaceRect, ZelRect{4, edge, edge, 100}), RC_OK);
        // Surface row 0 pairs with memory row 99 (base + 99 x 400 + 8), row 9 with memory row 90.
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < 50; ++c) {
                ASSERT_EQ(SurfaceAt(c, r), source.At(4 + c, 99 - r)) << c << "," << r;
            }
            EXPECT_EQ(SurfaceAt(50, r), SENTINEL);
        }
        EXPECT_EQ(SurfaceAt(0, 10), SENTINEL);
    }

    HostBuffer back(200, 100, false);
    ASSERT_EQ(From(back.Base(), -400, surfaceRect, ZelRect{4, INT32_MIN, 0, 100}), RC_OK);
    for (int r = 0; r < 100; ++r) {
        for (int c = 0; c < 200; ++c) {
            const bool inside = c >= 4 && c < 54 && r >= 90;
            ASSERT_EQ(back.At(c, r), inside ? source.At(c, r) : SENTINEL) << c << "," << r;
        }
    }
}

TEST_F(FrameCopyTest, StrideZeroUsesOneBufferRowForEveryRow) {
    const ZelRect surfaceRect{2, 1, 12, 6};
    const ZelRect bufferRect{3, 55, -7, -55}; // with stride 0 only the left edge moves the start

    FillSurfacePattern();
    HostBuffer source(20, 3);
    ASSERT_EQ(To(source.Base(), 0, surfaceRect, bufferRect), RC_OK);
    for (int r = 1; r < 6; ++r) {
        for (int c = 2; c < 12; ++c) {
            ASSERT_EQ(SurfaceAt(c, r), source.At(c - 2 + 3, 0)) << c << "," << r;
        }
        EXPECT_EQ(SurfaceAt(12, r), 0x8000 | r << 8 | 12);
    }
    EXPECT_EQ(SurfaceAt(2, 6), 0x8000 | 6 << 8 | 2);

    // Reading back, each surface row overwrites the last: the bottom one stays.
    FillSurfacePattern();
    HostBuffer back(20, 3, false);
    ASSERT_EQ(From(back.Base(), 0, surfaceRect, bufferRect), RC_OK);
    for (int c = 0; c < 20; ++c) {
        const bool inside = c >= 3 && c < 13;
        EXPECT_EQ(back.At(c, 0), inside ? SurfaceAt(c - 3 + 2, 5) : SENTINEL) << c;
        EXPECT_EQ(back.At(c, 1), SENTINEL) << c;
    }
}

TEST_F(FrameCopyTest, EmptyRectanglesCopyNothing) {
    const ZelRect rects[] = {
        {5, 5, 5, 10},                 // right = left: rows of 0 bytes
        {5, 5, 10, 5},                 // bottom = top
        {10, 5, 5, 10},                // right < left
        {5, 10, 10, 5},                // bottom < top
        {-30, -30, -40, -40},          // empty, and outside the surface as well
        {INT32_MAX, 0, INT32_MIN, 10}, // a width that overflows
        {0, INT32_MAX, 10, INT32_MIN}, // a height that overflows
    };
    FillSurfacePattern();
    const std::vector<uint8_t> surfaceBefore = SurfaceBytes();
    HostBuffer buffer(40, 24);
    const std::vector<uint16_t> bufferBefore = buffer.pixels;
    for (const ZelRect &rect : rects) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
        for (int32_t stride : {80, 0, -80}) {
            EXPECT_EQ(To(buffer.Base(), stride, rect, ZelRect{0, 0, 40, 24}), RC_OK);
            EXPECT_EQ(From(buffer.Base(), stride, rect, ZelRect{0, 0, 40, 24}), RC_OK);
        }
        EXPECT_EQ(SurfaceBytes(), surfaceBefore);
        EXPECT_EQ(buffer.pixels, bufferBefore);
    }
}

TEST_F(FrameCopyTest, TheSurfaceRectangleAloneSetsTheSize) {
    const ZelRect surfaceRect{4, 2, 14, 8}; // 10 x 6
    HostBuffer source(30, 20);
    const ZelRect bufferRects[] = {{2, 3, 2, 3}, {2, 3, 4, 4}, {2, 3, 30, 20}, {2, 3, 1000, -1000}};
    for (const ZelRect &bufferRect : bufferRects) {
        SCOPED_TRACE(testing::Message() << bufferRect.right << "," << bufferRect.bottom);
        FillSurface(SENTINEL);
        ASSERT_EQ(To(source.Base(), source.Stride(), surfaceRect, bufferRect), RC_OK);
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 40; ++c) {
                const bool inside = c >= 4 && c < 14 && r >= 2 && r < 8;
                ASSERT_EQ(SurfaceAt(c, r), inside ? source.At(c - 4 + 2, r - 2 + 3) : SENTINEL) << c << "," << r;
            }
        }
    }
}

TEST_F(FrameCopyTest, RowsOverlappingTheirSourceMoveOneAfterAnother) {
    MakeSurface(32, 12); // pitch 64 = the row length: rows follow each other
    ASSERT_EQ(info.pitch, 64);
    FillSurfacePattern();
    void *surface = State().overlay.overlayDesc.lpSurface;

    // Within a row: one pixel to the right.
    ASSERT_EQ(To(surface, 64, ZelRect{1, 0, 21, 1}, ZelRect{0, 0, 0, 0}), RC_OK);
    EXPECT_EQ(SurfaceAt(0, 0), 0x8000);
    for (int c = 1; c < 21; ++c) {
        EXPECT_EQ(SurfaceAt(c, 0), 0x8000 | (c - 1)) << c;
    }
    EXPECT_EQ(SurfaceAt(21, 0), 0x8000 | 21);

    // Whole rows one row down: each row is read after the one above it was
    // written, so row 0 fills the block, as row-by-row copying gives.
    std::vector<uint16_t> row0(SurfaceRow(0), SurfaceRow(0) + 32);
    ASSERT_EQ(To(surface, 64, ZelRect{0, 1, 32, 11}, ZelRect{0, 0, 0, 0}), RC_OK);
    for (int r = 1; r < 11; ++r) {
        EXPECT_EQ(std::vector<uint16_t>(SurfaceRow(r), SurfaceRow(r) + 32), row0) << r;
    }
    EXPECT_EQ(SurfaceAt(0, 11), 0x8000 | 11 << 8);

    // One row up: a plain shift.
    FillSurfacePattern();
    ASSERT_EQ(From(surface, 64, ZelRect{0, 1, 32, 12}, ZelRect{0, 0, 0, 0}), RC_OK);
    for (int r = 0; r < 12; ++r) {
        EXPECT_EQ(SurfaceAt(7, r), 0x8000 | (r == 11 ? 11 : r + 1) << 8 | 7) << r;
    }
}

TEST_F(FrameCopyTest, BufferOffsetsWrapAtThirtyTwoBits) {
    HostBuffer source(16, 1);
    struct Case {
        int32_t stride;
        ZelRect bufferRect;
    };
    // top x stride, or (bottom - 1) x -stride, is 2^32: the offset is 0.
    const Case cases[] = {{0x40000000, {3, 4, 0, 0}}, {-0x40000000, {3, 0, 0, 5}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stride);
        FillSurface(SENTINEL);
        ASSERT_EQ(To(source.Base(), c.stride, ZelRect{0, 0, 8, 1}, c.bufferRect), RC_OK);
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(SurfaceAt(x, 0), source.At(3 + x, 0)) << x;
        }
    }
}

// Each failed check leaves the surface and the buffer as they were.
class FrameCopyRefusals : public FrameCopyTest {
  protected:
    void SetUp() override {
        FrameCopyTest::SetUp();
        FillSurfacePattern();
    }

    // Both directions answer code and move nothing.
    void ExpectRefused(int32_t code, const ZelRect &surfaceRect, const StreamTable *streamArg, const LockInfo *infoArg,
                       bool nullRect, bool nullBuffer, bool nullBufferRect) {
        const std::vector<uint8_t> surfaceBefore = SurfaceBytes();
        HostBuffer buffer(40, 24);
        const std::vector<uint16_t> bufferBefore = buffer.pixels;
        const ZelRect bufferRect{0, 0, 40, 24};
        StreamTable *s = const_cast<StreamTable *>(streamArg);
        const ZelRect *sr = nullRect ? nullptr : &surfaceRect;
        void *b = nullBuffer ? nullptr : buffer.Base();
        const ZelRect *br = nullBufferRect ? nullptr : &bufferRect;
        EXPECT_EQ(zel::CopyToSurface(s, b, 80, sr, infoArg, br), code);
        EXPECT_EQ(zel::CopyFromSurface(s, infoArg, sr, b, 80, br), code);
        EXPECT_EQ(SurfaceBytes(), surfaceBefore);
        EXPECT_EQ(buffer.pixels, bufferBefore);
    }
};

TEST_F(FrameCopyRefusals, TheFirstFailingCheckDecides) {
    // In the order the checks run; each case also breaks every later one.
    enum Fault {
        NULL_STREAM,
        NULL_INFO,
        NULL_SURFACE_RECT,
        NULL_BUFFER,
        NULL_BUFFER_RECT,
        STREAM_SIZE,
        INFO_SIZE,
        NO_LOCK,
        STALE_ADDRESS,
        STALE_PITCH,
        NO_SURFACE,
        OUTSIDE,
        FAULTS
    };
    const int32_t codes[FAULTS] = {RC_NULL_POINTER, RC_NULL_POINTER, RC_NULL_POINTER, RC_NULL_POINTER,
                                   RC_NULL_POINTER, RC_BAD_SIZE,     RC_BAD_SIZE,     RC_LOCK_STATE,
                                   RC_LOCK_STATE,   RC_LOCK_STATE,   RC_LOCK_STATE,   RC_BAD_PLACEMENT};
    IDirectDrawSurface *const surface = State().overlay.overlaySurface;
    for (int first = 0; first < FAULTS; ++first) {
        for (bool later : {false, true}) {
            SCOPED_TRACE(testing::Message() << "fault " << first << (later ? " and all later ones" : " alone"));
            auto on = [&](int fault) { return fault == first || (later && fault > first); };
            Relock();
            State().overlay.overlaySurface = surface;
            State().overlay.stage = zel::SurfaceStage::Made;
            stream->size = on(STREAM_SIZE) ? 32 : STREAM_TABLE_SIZE; // a driver table's
            if (on(INFO_SIZE)) {
                info.size = 0; // one that never went through Lock
            }
            if (on(NO_LOCK)) {
                library::SetLockCount(0);
            }
            if (on(STALE_ADDRESS)) {
                info.surfaceAddress = static_cast<uint8_t *>(info.surfaceAddress) + 2;
            }
            if (on(STALE_PITCH)) {
                info.pitch += 2;
            }
            if (on(NO_SURFACE)) {
                State().overlay.overlaySurface = nullptr;
                State().overlay.stage = zel::SurfaceStage::None;
            }
            const ZelRect rect = on(OUTSIDE) ? ZelRect{0, 0, 41, 24} : ZelRect{0, 0, 40, 24};
            ExpectRefused(codes[first], rect, on(NULL_STREAM) ? nullptr : stream, on(NULL_INFO) ? nullptr : &info,
                          on(NULL_SURFACE_RECT), on(NULL_BUFFER), on(NULL_BUFFER_RECT));
        }
    }
    stream->size = STREAM_TABLE_SIZE;
    State().overlay.overlaySurface = surface;
    State().overlay.stage = zel::SurfaceStage::Made;
    Relock();
    library::SetLockCount(-1);
    ExpectRefused(RC_LOCK_STATE, ZelRect{0, 0, 40, 24}, stream, &info, false, false, false);
}

TEST_F(FrameCopyRefusals, ASurfaceRectangleOutsideTheSurfaceIsRefused) {
    const ZelRect outside[] = {
        {-1, 0, 10, 5}, {0, -1, 10, 5},        {0, 0, 41, 5},        {0, 0, 10, 25},
        {-2, -2, 1, 1}, {INT32_MIN, 0, 10, 5}, {0, 0, INT32_MAX, 1}, {39, 23, INT32_MAX, INT32_MAX},
        {40, 0, 41, 1}, {0, 24, 1, 25},
    };
    for (const ZelRect &rect : outside) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
        ExpectRefused(RC_BAD_PLACEMENT, rect, stream, &info, false, false, false);
    }

    // The whole surface is inside.
    HostBuffer source(40, 24);
    ASSERT_EQ(To(source.Base(), source.Stride(), ZelRect{0, 0, 40, 24}, ZelRect{0, 0, 0, 0}), RC_OK);
    EXPECT_EQ(SurfaceAt(0, 0), source.At(0, 0));
    EXPECT_EQ(SurfaceAt(39, 23), source.At(39, 23));
}

TEST_F(FrameCopyRefusals, ALockInfoOfAnotherSurfaceIsRefused) {
    const ZelRect rect{0, 0, 8, 4};
    // Made up: an address or a pitch that Lock did not hand out.
    LockInfo madeUp = info;
    madeUp.surfaceAddress = static_cast<uint8_t *>(info.surfaceAddress) + info.pitch;
    ExpectRefused(RC_LOCK_STATE, rect, stream, &madeUp, false, false, false);
    madeUp = info;
    madeUp.pitch = -info.pitch;
    ExpectRefused(RC_LOCK_STATE, rect, stream, &madeUp, false, false, false);

    // Kept from before the surface was made again at another size.
    const LockInfo old = info;
    const std::vector<uint8_t> oldSurface = SurfaceBytes();
    MakeSurface(48, 24);
    FillSurfacePattern();
    ExpectRefused(RC_LOCK_STATE, rect, stream, &old, false, false, false);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t *>(old.surfaceAddress),
                                   static_cast<uint8_t *>(old.surfaceAddress) + oldSurface.size()),
              oldSurface);
    // A fresh lock's record serves.
    HostBuffer source(8, 4);
    EXPECT_EQ(To(source.Base(), source.Stride(), rect, ZelRect{0, 0, 0, 0}), RC_OK);
    EXPECT_EQ(SurfaceAt(7, 3), source.At(7, 3));

    // No overlay surface at all: even an empty copy is refused.
    State().overlay.overlaySurface = nullptr;
    State().overlay.stage = zel::SurfaceStage::None;
    ExpectRefused(RC_LOCK_STATE, rect, stream, &info, false, false, false);
    ExpectRefused(RC_LOCK_STATE, ZelRect{0, 0, 0, 0}, stream, &info, false, false, false);
}

// Through the tables a host holds: OpenStream, Lock, the copies, Unlock; on
// both personalities of the virtual DirectDraw.
class FrameCopyHostTest : public InBothPersonalities<StreamTest> {
  protected:
    // The overlay surface's pixels as the display holds them.
    static uint16_t OverlayAt(int column, int row) {
        const vd::SurfaceView view = vd::SurfaceOf(State().overlay.overlaySurface);
        return reinterpret_cast<const uint16_t *>(view.pixels + row * view.pitch)[column];
    }
};
INSTANTIATE_TEST_SUITE_P(Personality, FrameCopyHostTest, ::testing::ValuesIn(BOTH_PERSONALITIES), PersonalityParamName);

TEST_P(FrameCopyHostTest, AFrameGoesToTheSurfaceAndBack) {
    StreamTable *stream = OpenOk(records::Format(2, records::Placement(176, 144)));
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    HostBuffer frame(176, 144);
    const ZelRect whole{0, 0, 176, 144};
    vd::ClearTrace();
    ASSERT_EQ(stream->CopyToSurface(stream, frame.Base(), -frame.Stride(), &whole, &info, &whole), RC_OK);
    for (int r : {0, 71, 143}) {
        for (int c : {0, 100, 175}) {
            EXPECT_EQ(OverlayAt(c, r), frame.At(c, 143 - r)) << c << "," << r;
        }
    }
    HostBuffer back(176, 144, false);
    ASSERT_EQ(stream->CopyFromSurface(stream, &info, &whole, back.Base(), -back.Stride(), &whole), RC_OK);
    EXPECT_EQ(back.pixels, frame.pixels);
    EXPECT_TRUE(vd::Trace().empty());

    ASSERT_EQ(stream->Unlock(stream), RC_OK);
    EXPECT_EQ(stream->CopyToSurface(stream, frame.Base(), frame.Stride(), &whole, &info, &whole), RC_LOCK_STATE);
    EXPECT_EQ(stream->CopyFromSurface(stream, &info, &whole, back.Base(), back.Stride(), &whole), RC_LOCK_STATE);
    CloseEverything({stream});
}

TEST_P(FrameCopyHostTest, ALockTakenThroughOneStreamServesCopiesThroughAnother) {
    StreamTable *first = OpenOk();
    StreamTable *second = OpenOk();
    LockInfo info{};
    ASSERT_EQ(first->Lock(first, &info), RC_OK);
    HostBuffer frame(352, 288);
    const ZelRect rect{10, 20, 330, 280};
    ASSERT_EQ(second->CopyToSurface(second, frame.Base(), frame.Stride(), &rect, &info, &rect), RC_OK);
    EXPECT_EQ(OverlayAt(10, 20), frame.At(10, 20));
    EXPECT_EQ(OverlayAt(329, 279), frame.At(329, 279));
    HostBuffer back(352, 288, false);
    ASSERT_EQ(first->CopyFromSurface(first, &info, &rect, back.Base(), back.Stride(), &rect), RC_OK);
    EXPECT_EQ(back.At(329, 279), frame.At(329, 279));
    EXPECT_EQ(back.At(9, 20), SENTINEL);
    ASSERT_EQ(second->Unlock(second), RC_OK);
    CloseEverything({first, second});
}

TEST_P(FrameCopyHostTest, ALockRecordFromBeforeAResizeIsRefused) {
    StreamTable *stream = OpenOk(records::Format(2, records::Placement(352, 288)));
    LockInfo before{};
    ASSERT_EQ(stream->Lock(stream, &before), RC_OK);
    ASSERT_EQ(stream->Unlock(stream), RC_OK);
    const PlacementBlock smaller = records::Placement(176, 144);
    ASSERT_EQ(stream->SetPlacement(stream, &smaller), RC_OK);
    LockInfo after{};
    ASSERT_EQ(stream->Lock(stream, &after), RC_OK);
    // The new surface may reuse the old memory; its pitch differs (384, not 704).
    ASSERT_NE(after.pitch, before.pitch);

    HostBuffer frame(176, 144);
    const ZelRect rect{0, 0, 176, 144};
    EXPECT_EQ(stream->CopyToSurface(stream, frame.Base(), frame.Stride(), &rect, &before, &rect), RC_LOCK_STATE);
    EXPECT_EQ(stream->CopyFromSurface(stream, &before, &rect, frame.Base(), frame.Stride(), &rect), RC_LOCK_STATE);
    EXPECT_EQ(stream->CopyToSurface(stream, frame.Base(), frame.Stride(), &rect, &after, &rect), RC_OK);
    EXPECT_EQ(OverlayAt(175, 143), frame.At(175, 143));
    // The old size no longer fits.
    const ZelRect old{0, 0, 352, 288};
    EXPECT_EQ(stream->CopyToSurface(stream, frame.Base(), frame.Stride(), &old, &after, &rect), RC_BAD_PLACEMENT);
    ASSERT_EQ(stream->Unlock(stream), RC_OK);
    CloseEverything({stream});
}

// A YUY2 row holds whole pairs, Y0 U Y1 V: on a surface of odd width the
// copies reach the second half of the last pair, so that the host writes
// (and reads back) the V byte its last pixel shows. An RGB surface of that
// width, and anything beyond the pair, stay outside.
TEST_P(FrameCopyHostTest, AnOddWidthYuy2SurfaceTakesItsLastPairWhole) {
    const struct Case {
        uint32_t pixelFormat;
        int32_t columns; // what a copy may reach of a 33-pixel row
    } cases[] = {{PIXEL_FORMAT_YUY2, 34}, {PIXEL_FORMAT_RGB_2, 33}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel format " << c.pixelFormat);
        const PlacementBlock placement = records::Placement(33, 4, 100, 80);
        StreamTable *stream = OpenOk(records::Format(c.pixelFormat, placement));
        ASSERT_EQ(stream->SetPlacement(stream, &placement), RC_OK); // shown, and the key painted
        // Red in BT.601 studio range in every pair: a YUY2 frame of 17 pairs a row.
        const uint8_t red[] = {81, 90, 81, 240};
        std::vector<uint8_t> frame(34 * 2 * 4);
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = red[i % 4];
        }
        const int32_t stride = 34 * 2;
        LockInfo info{};
        ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
        const ZelRect reach{0, 0, c.columns, 4};
        EXPECT_EQ(stream->CopyToSurface(stream, frame.data(), stride, &reach, &info, &reach), RC_OK);
        std::vector<uint8_t> back(frame.size());
        EXPECT_EQ(stream->CopyFromSurface(stream, &info, &reach, back.data(), stride, &reach), RC_OK);
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + c.columns * 2, frame.begin()));
        for (const ZelRect &beyond : {ZelRect{0, 0, c.columns + 1, 4}, ZelRect{c.columns, 0, c.columns + 1, 1}}) {
            EXPECT_EQ(stream->CopyToSurface(stream, frame.data(), stride, &beyond, &info, &beyond), RC_BAD_PLACEMENT);
            EXPECT_EQ(stream->CopyFromSurface(stream, &info, &beyond, back.data(), stride, &beyond), RC_BAD_PLACEMENT);
        }
        ASSERT_EQ(stream->Unlock(stream), RC_OK);
        if (c.pixelFormat == PIXEL_FORMAT_YUY2) {
            const vd::Picture screen = vd::ComposeScreen();
            for (uint32_t x : {0u, 31u, 32u}) {
                for (uint32_t y : {0u, 3u}) {
                    EXPECT_TRUE(Near(screen.At(100 + x, 80 + y), vd::Rgb{255, 0, 0}, 3)) << x << "," << y;
                }
            }
        }
        CloseEverything({stream});
        table = Open();
    }
}

// A display may describe YUY2 rows of odd width that end with the last
// pixel, its pitch holding no more: there the copies stop at the width, and
// the pixel past it, which would land in the next row, is refused.
TEST_F(StreamTest, AnOddWidthYuy2CopyReachesThePastPixelOnlyWhereThePitchHoldsIt) {
    const PlacementBlock placement = records::Placement(33, 4, 100, 80);
    StreamTable *stream = OpenOk(records::Format(PIXEL_FORMAT_YUY2, placement));
    const LONG pitch = State().overlay.overlayDesc.lPitch;
    ASSERT_GE(pitch, 34 * 2);
    State().overlay.overlayDesc.lPitch = 33 * 2; // as such a display describes it
    LockInfo info{};
    ASSERT_EQ(stream->Lock(stream, &info), RC_OK);
    ASSERT_EQ(info.pitch, 33 * 2);
    std::vector<uint8_t> frame(34 * 2 * 4, 0x5A);
    const std::vector<uint8_t> before(static_cast<uint8_t *>(info.surfaceAddress),
                                      static_cast<uint8_t *>(info.surfaceAddress) + 4 * pitch);
    const ZelRect past{0, 0, 34, 4}, last{33, 0, 34, 1};
    for (const ZelRect &rect : {past, last}) {
        EXPECT_EQ(stream->CopyToSurface(stream, frame.data(), 34 * 2, &rect, &info, &rect), RC_BAD_PLACEMENT);
        EXPECT_EQ(stream->CopyFromSurface(stream, &info, &rect, frame.data(), 34 * 2, &rect), RC_BAD_PLACEMENT);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), static_cast<uint8_t *>(info.surfaceAddress)));
    const ZelRect width{0, 0, 33, 4};
    EXPECT_EQ(stream->CopyToSurface(stream, frame.data(), 34 * 2, &width, &info, &width), RC_OK);
    EXPECT_EQ(stream->Unlock(stream), RC_OK);
    State().overlay.overlayDesc.lPitch = pitch;
    CloseEverything({stream});
}

TEST_P(FrameCopyHostTest, NoCopyWhileTheSurfaceHasNoDescription) {
    StreamTable *stream = OpenOk(records::Format(2, records::Placement(352, 288)));
    vd::FailCall(CallId::GetSurfaceDesc);
    const PlacementBlock smaller = records::Placement(176, 144);
    ASSERT_EQ(stream->SetPlacement(stream, &smaller), RC_NO_VIDEO_MEMORY);
    // A record made up to match what the description still holds.
    LockInfo info{};
    info.size = sizeof info;
    info.surfaceAddress = State().overlay.overlayDesc.lpSurface;
    info.pitch = static_cast<int32_t>(State().overlay.overlayDesc.lPitch);
    library::SetLockCount(1);
    HostBuffer frame(176, 144);
    const ZelRect rect{0, 0, 16, 16};
    EXPECT_EQ(stream->CopyToSurface(stream, frame.Base(), frame.Stride(), &rect, &info, &rect), RC_LOCK_STATE);
    EXPECT_EQ(stream->CopyFromSurface(stream, &info, &rect, frame.Base(), frame.Stride(), &rect), RC_LOCK_STATE);
    library::SetLockCount(0);
    CloseEverything({stream});
}

} // namespace

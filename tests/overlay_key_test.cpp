// The destination colour key: chosen by the format or the default, adjusted
// to the display's depth, set on the primary surface, used by the overlay
// and painted by SetPlacement.
#include "stream_fixture.h"

namespace {

struct KeyCase {
    uint32_t displayBits;
    uint32_t keySelect;
    uint32_t flags;
    uint32_t colorKey; // asked for by the format
    uint32_t key;      // in effect
    friend void PrintTo(const KeyCase &c, std::ostream *os) {
        *os << c.displayBits << " bits, keySelect " << c.keySelect << ", flags 0x" << std::hex << c.flags
            << ", colorKey 0x" << c.colorKey;
    }
};

class ColorKeyTest : public StreamTest, public ::testing::WithParamInterface<KeyCase> {
  protected:
    static uint32_t DesktopPixel(int32_t x, int32_t y) {
        const vd::SurfaceView desktop = vd::Desktop();
        uint32_t pixel = 0;
        memcpy(&pixel, desktop.pixels + y * desktop.pitch + x * (desktop.bitsPerPixel / 8), desktop.bitsPerPixel / 8);
        return pixel;
    }
};

TEST_P(ColorKeyTest, TheKeyInEffect) {
    const KeyCase &c = GetParam();
    vd::Config config;
    config.info.displayBits = c.displayBits;
    Boot(config);
    table = Open();
    StreamFormat format = records::Format();
    format.keySelect = c.keySelect;
    format.flags = c.flags;
    format.colorKey = c.colorKey;
    StreamTable *stream = OpenOk(format);

    EXPECT_EQ(zel::BlockOf(stream)->colorKey, c.key);
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceLowValue, c.key);
    EXPECT_EQ(vd::PrimaryDestKey().dwColorSpaceHighValue, c.key);
    const vd::Call setKey = vd::TraceOf(CallId::SetColorKey).at(0);
    EXPECT_NE(setKey.detail.find("flags=0x4,"), std::string::npos) << "DDCKEY_DESTOVERLAY: " << setKey.detail;

    EXPECT_EQ(stream->ShowOverlay(stream), RC_OK);
    EXPECT_EQ(vd::Overlay().key, c.key) << "the overlay's effect record carries the stream's key";

    // SetPlacement paints the destination with the key, in the display's depth.
    const PlacementBlock &placement = format.placement;
    const ZelRect &dst = placement.overlayDstRect;
    const uint32_t left = DesktopPixel(dst.left - 1, dst.top);
    const uint32_t right = DesktopPixel(dst.right, dst.bottom - 1);
    EXPECT_EQ(stream->SetPlacement(stream, &placement), RC_OK);
    const uint32_t mask = c.displayBits >= 32 ? 0xFFFFFFFFu : (1u << c.displayBits) - 1;
    EXPECT_EQ(DesktopPixel(dst.left, dst.top), c.key & mask);
    EXPECT_EQ(DesktopPixel(dst.right - 1, dst.bottom - 1), c.key & mask);
    EXPECT_EQ(DesktopPixel(dst.left - 1, dst.top), left) << "nothing beyond the destination";
    EXPECT_EQ(DesktopPixel(dst.right, dst.bottom - 1), right) << "right and bottom are exclusive";
    const vd::Call fill = vd::TraceOf(CallId::Blt).at(0);
    EXPECT_EQ(fill.object, library::State().primarySurface);

    // GetFormat gives back the key that was asked for.
    StreamFormat got{};
    stream->GetFormat(stream, &got);
    EXPECT_EQ(got.colorKey, c.colorKey);
    CloseEverything({stream});
}

const KeyCase keyCases[] = {
    // The format's own key only with keySelect 0 and flags 0x100.
    {32, 0, 0x100, 0xFF00, 0xFF00},
    {32, 1, 0x100, 0xFF00, 0xFF00FF},
    {32, 0, 0x004, 0xFF00, 0xFF00FF},
    {32, 0, 0x70F, 0x123456, 0x123456},
    {32, 0, 0x100, 0, 0},
    {32, 0, 0x004, 0, 0xFF00FF},
    // 8 bits: any key above 255 becomes 253.
    {8, 0, 0x100, 0xFF00FF, 253},
    {8, 0, 0x100, 256, 253},
    {8, 0, 0x100, 255, 255},
    {8, 0, 0x100, 0, 0},
    {8, 0, 0x004, 7, 253},
    // 16 bits: only the default magenta changes, to its 5-6-5 form.
    {16, 0, 0x004, 0, 0xF81F},
    {16, 0, 0x100, 31, 31},
    {16, 0, 0x100, 0xFF00FF, 0xF81F},
    {16, 0, 0x100, 0x1FF00FF, 0x1FF00FF},
    // 24 and 32 bits: unchanged.
    {24, 0, 0x004, 0, 0xFF00FF},
    {24, 0, 0x100, 0xABCDEF, 0xABCDEF},
    {32, 2, 0x004, 0, 0xFF00FF},
};

INSTANTIATE_TEST_SUITE_P(Table, ColorKeyTest, ::testing::ValuesIn(keyCases));

} // namespace

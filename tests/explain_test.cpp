// Why NegotiateFormat answers a format as it does, as a host's developer
// asks: through the virtual display's C function with the host's driver,
// and through zel-explain with a dump of the record. Each check that can
// refuse a format is named with its numbers; an accepted format is told
// with the surface the display would make for it.
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "demo_run.h"
#include "fixture.h"
#include "records.h"
#include "virtual_display.h"

namespace {

constexpr uint32_t EVERY_CHOICE = REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT;

// A video shown 1:1 in a window at the desktop's corner, whatever its size.
StreamFormat Video(uint32_t pixelFormat, int32_t width, int32_t height) {
    const ZelRect window = records::Rect(0, 0, width, height);
    return records::Format(pixelFormat, HostPlacement(width, height, window, window));
}

// The small video with one word of the record changed.
StreamFormat VideoWith(uint32_t StreamFormat::*field, uint32_t value) {
    StreamFormat f = Video(PIXEL_FORMAT_RGB_2, 64, 48);
    f.*field = value;
    return f;
}

vd::Config Limits(uint32_t maxSurfaceWidth, uint32_t overlayMemory, uint32_t pitchAlign = 64) {
    vd::Config config;
    config.info.maxSurfaceWidth = maxSurfaceWidth;
    config.info.overlayMemory = overlayMemory;
    config.pitchAlign = pitchAlign;
    return config;
}

TEST_F(DisplayTest, EachCheckThatRefusesAFormatIsNamedWithItsNumbers) {
    const struct {
        const char *what;
        vd::Config display;
        uint32_t request;
        std::function<StreamFormat()> format;
        int32_t result;
        std::vector<std::string> said;
    } cases[] = {
        {"too wide",
         vd::Config{},
         EVERY_CHOICE,
         [] { return Video(PIXEL_FORMAT_YUY2, 1280, 720); },
         RC_TOO_WIDE,
         {"NegotiateFormat answers RC_TOO_WIDE (-21) to request 0x4F (REQ_TAG | REQ_FLAGS | REQ_OPTIONS | "
          "REQ_PIXEL_FORMAT | REQ_PLACEMENT)\n",
          "\n  the surface is too wide for the display: surfaceRect is 1280 pixels wide, counted as 1280 (rounded up "
          "to a multiple of SURFACE_WIDTH_ALIGN, 4); the display's widest surface (maxSurfaceWidth) is 1024 pixels"}},
        {"too large",
         Limits(2048, 1 << 20),
         EVERY_CHOICE,
         [] { return Video(PIXEL_FORMAT_YUY2, 1281, 720); },
         RC_NO_VIDEO_MEMORY,
         {"surfaceRect is 1281 pixels wide, counted as 1284 (rounded up to a multiple of SURFACE_WIDTH_ALIGN, 4), "
          "times 720 rows times BYTES_PER_PIXEL (2) is 1848960 bytes; the display's overlay memory (overlayMemory) "
          "is 1048576 bytes"}},
        {"too large and too wide",
         Limits(1024, 1 << 20),
         EVERY_CHOICE,
         [] { return Video(PIXEL_FORMAT_YUY2, 1281, 720); },
         RC_NO_VIDEO_MEMORY,
         {"is 1048576 bytes\n  and it is too wide, tested next: the surface is too wide"}},
        {"flags of a pair",
         vd::Config{},
         EVERY_CHOICE,
         [] { return VideoWith(&StreamFormat::flags, FLAG_MODE_ON | FLAG_MODE_OFF | FLAG_PAIR_LOW | FLAG_PAIR_HIGH); },
         RC_BAD_FLAGS,
         {"the proposed flags 0x603 hold both FLAG_MODE_ON and FLAG_MODE_OFF, and both FLAG_PAIR_LOW and "
          "FLAG_PAIR_HIGH"}},
        {"flags of no meaning",
         vd::Config{},
         REQ_FLAGS,
         [] { return VideoWith(&StreamFormat::flags, 0x800); },
         RC_BAD_FLAGS,
         {"0x800 hold no bit of FLAGS_MASK (0x70F)"}},
        {"two options",
         vd::Config{},
         REQ_OPTIONS,
         [] { return VideoWith(&StreamFormat::optionSet, OPTION_1 | OPTION_2); },
         RC_BAD_OPTION,
         {"the proposed optionSet is 0x3; a host's choice is exactly one of OPTION_1, OPTION_2"}},
        {"the offer proposed",
         vd::Config{},
         REQ_PIXEL_FORMAT,
         [] { return Video(PIXEL_FORMATS_ALL, 64, 48); },
         RC_BAD_PIXEL_FORMAT,
         {"the proposed pixelFormat is 0x7; a host's choice is exactly one of PIXEL_FORMAT_RGB_1"}},
        {"a record of another size",
         vd::Config{},
         0,
         [] { return VideoWith(&StreamFormat::size, 400); },
         RC_BAD_REQUEST,
         {"(nothing proposed)", "the format's size word is 400; a StreamFormat is"}},
        {"another tag",
         vd::Config{},
         REQ_TAG | 0x30,
         [] { return VideoWith(&StreamFormat::formatTag, 7); },
         RC_BAD_REQUEST,
         {"(REQ_TAG), whose bits 0x30 are ignored", "the proposed formatTag is 7; the only tag"}},
        {"rectangles out of place",
         vd::Config{},
         REQ_PLACEMENT,
         [] {
             StreamFormat f = Video(PIXEL_FORMAT_RGB_2, 64, 48);
             f.placement.windowRect = records::Rect(1000, -5, 1100, 48);
             f.placement.targetRect = records::Rect(0, 0, 0, 48);
             return f;
         },
         RC_BAD_PLACEMENT,
         {"\n  targetRect (0,0,0,48) is empty: right 0 <= left 0\n  windowRect (1000,-5,1100,48) reaches outside "
          "frameRect (0,0,64,48): top -5 < 0, right 1100 > 64"}},
        // Past 32 bits: a rectangle too large to measure, and a surface
        // whose bytes no 32-bit count holds; each the rule that refused.
        {"a rectangle past 32 bits",
         vd::Config{},
         REQ_PLACEMENT,
         [] {
             StreamFormat f = Video(PIXEL_FORMAT_RGB_2, 64, 48);
             f.placement.overlayDstRect = records::Rect(INT32_MIN, 0, INT32_MAX, 48);
             return f;
         },
         RC_BAD_PLACEMENT,
         {"\n  overlayDstRect (-2147483648,0,2147483647,48) is too large to measure in 32 bits: 4294967295 x 48 "
          "pixels"}},
        {"a surface past 32 bits of bytes",
         vd::Config{},
         REQ_PLACEMENT,
         [] { return Video(PIXEL_FORMAT_RGB_2, 4, 0x20000000); },
         RC_BAD_PLACEMENT,
         {"\n  surfaceRect (0,0,4,536870912) needs 4294967296 bytes, more than 32 bits count"}},
        {"accepted",
         vd::Config{},
         EVERY_CHOICE,
         [] { return Video(PIXEL_FORMAT_RGB_2, 352, 288); },
         RC_OK,
         {"NegotiateFormat answers RC_OK (0)",
          "\n  OpenStream: the display's DirectDraw makes a 352x288 RGB surface of 202752 bytes (rows of 704 bytes, "
          "aligned to 64), of 4194304 free"}},
        // 352 x 288 x 2 bytes fit the memory; the display's padded rows do not.
        {"accepted, its rows padded past the memory",
         Limits(1024, 250000, 1024),
         EVERY_CHOICE,
         [] { return Video(PIXEL_FORMAT_RGB_2, 352, 288); },
         RC_OK,
         {"OpenStream fails (RC_OVERLAY_FAILED): the display's DirectDraw would make a 352x288 RGB surface of "
          "294912 bytes (rows of 1024 bytes, aligned to 1024) and has 250000 free"}},
        {"the offer taken as it is",
         vd::Config{},
         0,
         [] { return Video(PIXEL_FORMATS_ALL, 64, 48); },
         RC_OK,
         {"the placement was not tested: the request holds no REQ_PLACEMENT",
          "OpenStream refuses this answer as it stands (RC_BAD_PIXEL_FORMAT): its pixelFormat 0x7"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Boot(c.display);
        DriverTable *table = Open();
        const StreamFormat format = c.format();
        int32_t result = 1;
        const std::string text = zelVdExplainFormat(table, c.request, &format, &result);
        EXPECT_EQ(result, c.result);
        for (const std::string &part : c.said) {
            EXPECT_NE(text.find(part), std::string::npos) << text;
        }
        EXPECT_EQ(table->CloseDriver(table), RC_OK);
    }
    EXPECT_NE(std::string(zelVdExplainFormat(nullptr, 0, nullptr, nullptr)).find("no driver table"), std::string::npos);
}

// The record's bytes as xxd -p writes them: 30 to a line.
std::string Dump(const StreamFormat &format) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&format);
    std::string text = "# a StreamFormat\n";
    for (size_t i = 0; i < sizeof format; ++i) {
        char digits[4];
        snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
        text += (i + 1) % 30 == 0 ? "\n" : "";
    }
    return text + "\n";
}

// The record's words as a host prints them with "%08X", eight to a line.
std::string WordDump(const StreamFormat &format) {
    uint32_t words[sizeof format / 4];
    memcpy(words, &format, sizeof words);
    std::string text;
    for (size_t i = 0; i < sizeof format / 4; ++i) {
        char word[12];
        snprintf(word, sizeof word, "%08X", words[i]);
        text += word;
        text += (i + 1) % 8 == 0 ? "\n" : ", ";
    }
    return text;
}

ShellRun Explain(const std::string &arguments, const std::string &input) {
    const std::string path = testing::TempDir() + "zel_explain_dump.txt";
    FILE *file = fopen(path.c_str(), "w");
    fputs(input.c_str(), file);
    fclose(file);
    const ShellRun run = RunShell(std::string(ZEL_EXPLAIN_PATH) + " " + arguments + " < " + path + " 2>&1");
    remove(path.c_str());
    return run;
}

// The dump zelVdWriteFormat writes is the one zel-explain reads; on a
// display without YUY2 it says what OpenStream meets.
TEST(ExplainCommand, ReadsTheDumpTheDisplayWrites) {
    const std::string path = testing::TempDir() + "zel_written_format.hex";
    const StreamFormat format = Video(PIXEL_FORMAT_YUY2, 320, 240);
    ASSERT_EQ(zelVdWriteFormat(&format, path.c_str()), VD_OK) << zelVdError();
    const ShellRun run = RunShell(std::string(ZEL_EXPLAIN_PATH) + " " + path + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("OpenStream: the display's DirectDraw makes a 320x240 YUY2 surface"), std::string::npos)
        << run.output;
    const ShellRun rgbOnly = RunShell(std::string(ZEL_EXPLAIN_PATH) + " --no-yuy2 " + path + " 2>&1");
    EXPECT_NE(rgbOnly.output.find("OpenStream fails (RC_OVERLAY_FAILED): the display makes no YUY2 overlay"),
              std::string::npos)
        << rgbOnly.output;
    EXPECT_EQ(zelVdWriteFormat(&format, "/no/such/folder/format.hex"), VD_WRITE_FAILED);
    EXPECT_EQ(zelVdWriteFormat(nullptr, path.c_str()), VD_NULL_POINTER);
    remove(path.c_str());
}

TEST(ExplainCommand, ReadsTheHostsRecordFromADump) {
    const StreamFormat wide = Video(PIXEL_FORMAT_YUY2, 1280, 720);
    const ShellRun refused = Explain("", Dump(wide));
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_EQ(refused.output.rfind("NegotiateFormat answers RC_TOO_WIDE (-21) to request 0x4F", 0), 0u)
        << refused.output;
    EXPECT_NE(refused.output.find("maxSurfaceWidth) is 1024 pixels"), std::string::npos) << refused.output;

    // The display the host runs on, from the options.
    const ShellRun accepted = Explain(
        "--words --widest 2048 --overlay-memory 0x200000 --row-align 128 --display 1920x1080x32 -", WordDump(wide));
    EXPECT_EQ(accepted.status, 0) << accepted.output;
    EXPECT_NE(accepted.output.find("makes a 1280x720 YUY2 surface of 1843200 bytes (rows of 2560 bytes, aligned to "
                                   "128), of 2097152 free"),
              std::string::npos)
        << accepted.output;

    const struct {
        std::string arguments, input, said;
    } mistakes[] = {
        {"", Dump(wide).substr(0, 17 + 284),
         "zel-explain: -: the dump holds 140 bytes; a StreamFormat is 436 (see --help)\n"},
        {"", "0g", "zel-explain: -: 'g' is no hexadecimal digit (see --help)\n"},
        {"", "abc", "zel-explain: -: an odd number of hexadecimal digits: two make a byte (see --help)\n"},
        {"--words", "1 2 zz", "zel-explain: -: \"zz\" is not a word in hexadecimal (see --help)\n"},
        {"--request REQ_TAG", "", "zel-explain: --request wants a word, in decimal or 0x... (see --help)\n"},
        {"--display 1024x768x12", Dump(wide), "zel-explain: the virtual display refused a depth of 12 bits"},
        {"a b", "", "zel-explain: unexpected argument b (see --help)\n"},
    };
    for (const auto &m : mistakes) {
        SCOPED_TRACE(m.arguments + " / " + m.input.substr(0, 20));
        const ShellRun run = Explain(m.arguments, m.input);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_EQ(run.output.rfind(m.said, 0), 0u) << run.output;
    }
}

} // namespace

// The six escapes answered once for the virtual display's display driver
// and the escape responder: each escape's blocks checked before the driver
// is asked, a block missing or too short answered -1 with nothing taken or
// written, an escape of another code answered 0; as C compiles it (the
// responder) and as C++ does (the virtual display), and through the virtual
// display's ExtEscape, which says why.
#include <string.h>

#include <string>
#include <vector>

#include "escape_answers.h"
#include "fixture.h"

extern "C" int zel_c_answer_escape(const ZelEscapeDriver *driver, uint32_t code, int inputSize, const void *input,
                                   int outputSize, void *output);

namespace {

// A display driver whose answers are known words, noting what it is asked.
struct Asked {
    std::string calls;
    int32_t state = 0;
    OverlayParams params{};

    void Note(const char *call) { calls += (calls.empty() ? "" : " ") + std::string(call); }
};

constexpr uint32_t INFO_PRESENT = 7, MODE = 5, STATUS = 9;

ZelEscapeDriver AskedDriver(Asked &asked) {
    ZelEscapeDriver driver{};
    driver.context = &asked;
    driver.getInfo = [](void *a, DisplayInfo *info) {
        static_cast<Asked *>(a)->Note("getInfo");
        info->present = INFO_PRESENT;
    };
    driver.getMode = [](void *a) {
        static_cast<Asked *>(a)->Note("getMode");
        return MODE;
    };
    driver.setRunState = [](void *a, int32_t state) {
        static_cast<Asked *>(a)->Note("setRunState");
        static_cast<Asked *>(a)->state = state;
    };
    driver.pollStatus = [](void *a) {
        static_cast<Asked *>(a)->Note("pollStatus");
        return STATUS;
    };
    driver.surfaceReady = [](void *a) { static_cast<Asked *>(a)->Note("surfaceReady"); };
    driver.setOverlay = [](void *a, const OverlayParams *params) {
        static_cast<Asked *>(a)->Note("setOverlay");
        static_cast<Asked *>(a)->params = *params;
    };
    return driver;
}

using AnswerFn = int (*)(const ZelEscapeDriver *, uint32_t, int, const void *, int, void *);
int CxxAnswer(const ZelEscapeDriver *driver, uint32_t code, int inputSize, const void *input, int outputSize,
              void *output) {
    return zelAnswerEscape(driver, code, inputSize, input, outputSize, output);
}

TEST(EscapeAnswers, EachEscapesBlocksAreCheckedBeforeItsDriverIsAsked) {
    const struct {
        const char *what;
        uint32_t code;
        int inputSize;  // -1: no input block
        int outputSize; // -1: no output block, other negative sizes a block of that size
        int answer;
        const char *asked;
        uint32_t reply; // the first word written, when the escape writes one
    } cases[] = {
        {"info", ESC_GET_INFO, -1, 32, ESCAPE_TAKEN, "getInfo", INFO_PRESENT},
        {"info into a larger block", ESC_GET_INFO, -1, 48, ESCAPE_TAKEN, "getInfo", INFO_PRESENT},
        {"info into a block a byte short", ESC_GET_INFO, -1, 31, ESCAPE_BAD_BLOCK, "", 0},
        {"info into no block", ESC_GET_INFO, -1, -1, ESCAPE_BAD_BLOCK, "", 0},
        {"mode", ESC_GET_MODE, -1, 4, ESCAPE_TAKEN, "getMode", MODE},
        {"mode into a block of a negative size", ESC_GET_MODE, -1, -4, ESCAPE_BAD_BLOCK, "", 0},
        {"mode into a short block", ESC_GET_MODE, -1, 3, ESCAPE_BAD_BLOCK, "", 0},
        {"run state", ESC_SET_RUN_STATE, 4, -1, ESCAPE_TAKEN, "setRunState", 0},
        {"run state from a short block", ESC_SET_RUN_STATE, 3, -1, ESCAPE_BAD_BLOCK, "", 0},
        {"run state from no block", ESC_SET_RUN_STATE, -1, -1, ESCAPE_BAD_BLOCK, "", 0},
        {"status, its poll word unread", ESC_POLL_STATUS, -1, 4, ESCAPE_TAKEN, "pollStatus", STATUS},
        {"status into a short block", ESC_POLL_STATUS, 4, 2, ESCAPE_BAD_BLOCK, "", 0},
        {"surface ready", ESC_SURFACE_READY, -1, -1, ESCAPE_TAKEN, "surfaceReady", 0},
        {"overlay", ESC_SET_OVERLAY, 56, -1, ESCAPE_TAKEN, "setOverlay", 0},
        {"overlay from a block a byte short", ESC_SET_OVERLAY, 55, -1, ESCAPE_BAD_BLOCK, "", 0},
        {"an escape of another code", ESC_SET_OVERLAY + 1, 56, 32, ESCAPE_UNKNOWN, "", 0},
    };
    for (AnswerFn answer : {zel_c_answer_escape, CxxAnswer}) {
        SCOPED_TRACE(answer == zel_c_answer_escape ? "as C" : "as C++");
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            // The input: the run-state word 3 first, and an OverlayParams
            // whose every byte is its offset.
            uint8_t input[64], output[64];
            for (size_t i = 0; i < sizeof input; ++i) {
                input[i] = static_cast<uint8_t>(i == 0 ? 3 : i < 4 ? 0 : i);
            }
            memset(output, 0xEE, sizeof output);
            Asked asked;
            const ZelEscapeDriver driver = AskedDriver(asked);
            EXPECT_EQ(answer(&driver, c.code, c.inputSize, c.inputSize == -1 ? nullptr : input, c.outputSize,
                             c.outputSize == -1 ? nullptr : output),
                      c.answer);
            EXPECT_EQ(asked.calls, c.asked);
            ZelEscapeShape shape;
            const size_t written = zelEscapeShape(c.code, &shape) && c.answer == ESCAPE_TAKEN ? shape.writes : 0;
            if (written > 0) {
                uint32_t first;
                memcpy(&first, output, sizeof first);
                EXPECT_EQ(first, c.reply);
            }
            for (size_t i = written; i < sizeof output; ++i) {
                ASSERT_EQ(output[i], 0xEE) << "byte " << i << " written past the reply";
            }
            if (asked.calls == "setRunState") {
                EXPECT_EQ(asked.state, 3);
            }
            if (asked.calls == "setOverlay") {
                EXPECT_EQ(asked.params.pitch, 0x2F2E2D2C) << "the block as it came";
            }
        }
    }
}

// The virtual display's display driver answers as the table does, and its
// trace says why it refused a block, in numbers.
TEST_F(DisplayTest, TheDisplayDriverRefusesABlockMissingOrShortWithMinusOne) {
    const HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const int runStates = vd::Driver().runStateCount;
    const struct {
        uint32_t code;
        int inputSize, outputSize;
        int answer;
        const char *said;
    } cases[] = {
        {ESC_SET_RUN_STATE, 2, 0, -1, "-> -1: an input block of 2 bytes for 4"},
        {ESC_GET_INFO, 0, 16, -1, "-> -1: an output block of 16 bytes for an answer of 32"},
        {ESC_SET_OVERLAY + 1, 0, 0, 0, "-> 0: an escape the display driver does not know"},
        {ESC_SET_RUN_STATE, 4, 0, 1, "ESC_SET_RUN_STATE: in=[0x0] out=[]) -> 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(vd::EscapeName(c.code));
        char input[4] = {0, 0, 0, 0}, output[32];
        EXPECT_EQ(ExtEscape(dc, static_cast<int>(c.code), c.inputSize, c.inputSize > 0 ? input : nullptr, c.outputSize,
                            c.outputSize > 0 ? output : nullptr),
                  c.answer);
        const std::string said = vd::Describe(vd::Escapes().back());
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    EXPECT_EQ(vd::Driver().runStateCount, runStates + 1) << "only the run state whose block fits is taken";
    EXPECT_TRUE(DeleteDC(dc));
}

} // namespace

// GDI's device context and escape call, and the display driver that answers
// the six escapes.
#include "virtual_display/display_driver.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "escape_answers.h"

namespace vd {
namespace {

constexpr const char *NOT_A_DC = "not a device context of the display: deleted, or never made";

// Why an escape's block was refused, in numbers.
std::string BlockFault(uint32_t code, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    ZelEscapeShape shape;
    zelEscapeShape(code, &shape);
    if (zelEscapeBlockFault(&shape, inputSize, input, outputSize, output) == ESCAPE_INPUT_SHORT) {
        return Printed("an input block of %d bytes for %u", input == nullptr ? 0 : inputSize, shape.reads);
    }
    return Printed("an output block of %d bytes for an answer of %u", output == nullptr ? 0 : outputSize, shape.writes);
}

// What the display driver's answers are given: the display's configuration,
// its side of the engine and the clock the engine's status follows.
struct Answering {
    const Config &config;
    DriverSide &driver;
    Clock &clock;
};

// Answers one escape as the display driver, from the display's
// configuration and its engine; ESCAPE_UNKNOWN for one it does not know.
int Answer(const Config &config, DriverSide &driver, Clock &clock, uint32_t code, int inputSize, LPCSTR input,
           int outputSize, LPSTR output) {
    Answering answering{config, driver, clock};
    ZelEscapeDriver answers{};
    answers.context = &answering;
    answers.getInfo = [](void *a, DisplayInfo *info) { *info = static_cast<Answering *>(a)->config.info; };
    answers.getMode = [](void *a) { return static_cast<Answering *>(a)->config.modeWord; };
    answers.setRunState = [](void *a, int32_t state) {
        DriverSide &d = static_cast<Answering *>(a)->driver;
        d.runState = state;
        d.running = (state & RUN_STATE_STOP) == 0;
        ++d.runStateCount;
    };
    answers.pollStatus = [](void *a) {
        Answering &on = *static_cast<Answering *>(a);
        return on.clock.NextStatus(on.driver.running);
    };
    answers.surfaceReady = [](void *a) { ++static_cast<Answering *>(a)->driver.surfaceReadyCount; };
    answers.setOverlay = [](void *, const OverlayParams *) {};
    const int answer = zelAnswerEscape(&answers, code, inputSize, input, outputSize, output);
    if (answer == ESCAPE_UNKNOWN) {
        return Refuse(answer, "an escape the display driver does not know");
    }
    if (answer == ESCAPE_BAD_BLOCK) {
        return Refuse(answer, BlockFault(code, inputSize, input, outputSize, output));
    }
    return answer;
}

std::string Words(const std::vector<uint8_t> &bytes) {
    std::string text;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t word;
        memcpy(&word, &bytes[i], 4);
        char item[16];
        snprintf(item, sizeof item, "%s0x%X", i == 0 ? "" : " ", word);
        text += item;
    }
    return text;
}

std::string DescribeEscape(uint32_t code, const std::vector<uint8_t> &in, const std::vector<uint8_t> &out) {
    char text[512];
    if (code == ESC_SET_OVERLAY && in.size() >= sizeof(OverlayParams)) {
        OverlayParams p;
        memcpy(&p, in.data(), sizeof p);
        snprintf(text, sizeof text,
                 "%s: windowRect=(%ld,%ld,%ld,%ld) targetRect=(%ld,%ld,%ld,%ld) minWidth=%d minHeight=%d "
                 "bytesPerPixel=%d pitch=%d surfaceAddress=0x%08X mode=%d",
                 EscapeName(code).c_str(), p.windowRect.left, p.windowRect.top, p.windowRect.right, p.windowRect.bottom,
                 p.targetRect.left, p.targetRect.top, p.targetRect.right, p.targetRect.bottom, p.minWidth, p.minHeight,
                 p.bytesPerPixel, p.pitch, p.surfaceAddress, p.mode);
    } else if (code == ESC_GET_INFO && out.size() >= sizeof(DisplayInfo)) {
        DisplayInfo i;
        memcpy(&i, out.data(), sizeof i);
        snprintf(text, sizeof text,
                 "%s: present=%u extentA=%u extentB=%u displayBits=%u maxSurfaceWidth=%u overlayMemory=%u",
                 EscapeName(code).c_str(), i.present, i.extentA, i.extentB, i.displayBits, i.maxSurfaceWidth,
                 i.overlayMemory);
    } else {
        snprintf(text, sizeof text, "%s: in=[%s] out=[%s]", EscapeName(code).c_str(), Words(in).c_str(),
                 Words(out).c_str());
    }
    return text;
}

} // namespace

void DisplayDriver::Reset() {
    dcs_.clear();
    driver_ = DriverSide{};
}

std::string EscapeName(uint32_t code) {
    ZelEscapeShape shape;
    return zelEscapeShape(code, &shape) ? shape.name : Printed("escape 0x%08X", code);
}

HDC DisplayDriver::CreateDCA(LPCSTR driver) {
    const std::string detail = std::string("\"") + (driver != nullptr ? driver : "(null)") + "\"";
    return Traced(recorder_, CallId::CreateDCA, detail, HDC{nullptr}, [&]() -> HDC {
        if (driver == nullptr || strcasecmp(driver, "DISPLAY") != 0) {
            return Refuse(HDC{nullptr}, "the display's driver is \"DISPLAY\"");
        }
        // Handles are never handed out twice, not even across a reset: a
        // library that outlived the reset may still hold an earlier one.
        lastDc_ += 4;
        ++driver_.dcCount;
        const HDC dc = reinterpret_cast<HDC>(lastDc_);
        dcs_.insert(dc);
        return dc;
    });
}

BOOL DisplayDriver::DeleteDC(HDC dc) {
    char detail[32];
    snprintf(detail, sizeof detail, "%p", static_cast<void *>(dc));
    return Traced(recorder_, CallId::DeleteDC, detail, BOOL{FALSE},
                  [&]() -> BOOL { return dcs_.erase(dc) != 0 ? TRUE : Refuse(BOOL{FALSE}, NOT_A_DC); });
}

int DisplayDriver::ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    PlatformCall call(recorder_, CallId::ExtEscape, nullptr);
    Call &record = call.record();
    record.escape = static_cast<uint32_t>(escape);
    if (input != nullptr && inputSize > 0) {
        record.input.assign(input, input + inputSize);
    }
    int result = -1;
    if (!call.FaultStrikes()) {
        if (dcs_.count(dc) == 0) {
            result = Refuse(-1, NOT_A_DC);
        } else if (!config_.answerEscapes) {
            result = Refuse(ESCAPE_UNKNOWN, "a display driver that knows none of the library's escapes");
        } else {
            result = Answer(config_, driver_, clock_, record.escape, inputSize, input, outputSize, output);
        }
    }
    if (output != nullptr && outputSize > 0) {
        record.output.assign(output, output + outputSize);
    }
    record.detail = DescribeEscape(record.escape, record.input, record.output);
    return call.Answer(result);
}

} // namespace vd

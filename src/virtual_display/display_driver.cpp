// GDI's device context and escape call, and the display driver that answers
// the six escapes.
#include "virtual_display/display_driver.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <set>

#include "escape_answers.h"
#include "virtual_display/clock.h"
#include "virtual_display/recorder.h"

namespace vd {
namespace {

constexpr const char *NOT_A_DC = "not a device context of the display: deleted, or never made";

struct Gdi {
    std::set<HDC> dcs;
    DriverSide driver;
};

Gdi &TheGdi() {
    static Gdi gdi;
    Boot();
    return gdi;
}

// Why an escape's block was refused, in numbers.
std::string BlockFault(uint32_t code, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    ZelEscapeShape shape;
    zelEscapeShape(code, &shape);
    if (zelEscapeBlockFault(&shape, inputSize, input, outputSize, output) == ESCAPE_INPUT_SHORT) {
        return Printed("an input block of %d bytes for %u", input == nullptr ? 0 : inputSize, shape.reads);
    }
    return Printed("an output block of %d bytes for an answer of %u", output == nullptr ? 0 : outputSize, shape.writes);
}

// Answers one escape as the display driver, from the display's
// configuration and its engine; ESCAPE_UNKNOWN for one it does not know.
int Answer(uint32_t code, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    ZelEscapeDriver answers{};
    answers.context = &TheGdi().driver;
    answers.getInfo = [](void *, DisplayInfo *info) { *info = CurrentConfig().info; };
    answers.getMode = [](void *) { return CurrentConfig().modeWord; };
    answers.setRunState = [](void *driver, int32_t state) {
        DriverSide &d = *static_cast<DriverSide *>(driver);
        d.runState = state;
        d.running = (state & RUN_STATE_STOP) == 0;
        ++d.runStateCount;
    };
    answers.pollStatus = [](void *driver) { return NextStatus(static_cast<DriverSide *>(driver)->running); };
    answers.surfaceReady = [](void *driver) { ++static_cast<DriverSide *>(driver)->surfaceReadyCount; };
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

void ResetDisplayDriver() { TheGdi() = Gdi{}; }

const DriverSide &Driver() { return TheGdi().driver; }
int LiveDeviceContexts() { return static_cast<int>(TheGdi().dcs.size()); }

std::string EscapeName(uint32_t code) {
    ZelEscapeShape shape;
    return zelEscapeShape(code, &shape) ? shape.name : Printed("escape 0x%08X", code);
}

} // namespace vd

using namespace vd;

extern "C" HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const DEVMODEA *) {
    const std::string detail = std::string("\"") + (driver != nullptr ? driver : "(null)") + "\"";
    return Traced(CallId::CreateDCA, detail, HDC{nullptr}, [&]() -> HDC {
        if (driver == nullptr || strcasecmp(driver, "DISPLAY") != 0) {
            return Refuse(HDC{nullptr}, "the display's driver is \"DISPLAY\"");
        }
        // Handles are never handed out twice, not even across a reset: a
        // library that outlived the reset may still hold an earlier one.
        static uintptr_t next = 0x4DC00;
        next += 4;
        Gdi &gdi = TheGdi();
        ++gdi.driver.dcCount;
        const HDC dc = reinterpret_cast<HDC>(next);
        gdi.dcs.insert(dc);
        return dc;
    });
}

extern "C" BOOL WINAPI DeleteDC(HDC dc) {
    char detail[32];
    snprintf(detail, sizeof detail, "%p", static_cast<void *>(dc));
    return Traced(CallId::DeleteDC, detail, BOOL{FALSE},
                  [&]() -> BOOL { return TheGdi().dcs.erase(dc) != 0 ? TRUE : Refuse(BOOL{FALSE}, NOT_A_DC); });
}

extern "C" int WINAPI ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    PlatformCall call(CallId::ExtEscape, nullptr);
    Call &record = call.record();
    record.escape = static_cast<uint32_t>(escape);
    if (input != nullptr && inputSize > 0) {
        record.input.assign(input, input + inputSize);
    }
    int result = -1;
    if (!call.FaultStrikes()) {
        if (TheGdi().dcs.count(dc) == 0) {
            result = Refuse(-1, NOT_A_DC);
        } else if (!CurrentConfig().answerEscapes) {
            result = Refuse(ESCAPE_UNKNOWN, "a display driver that knows none of the library's escapes");
        } else {
            result = Answer(record.escape, inputSize, input, outputSize, output);
        }
    }
    if (output != nullptr && outputSize > 0) {
        record.output.assign(output, output + outputSize);
    }
    record.detail = DescribeEscape(record.escape, record.input, record.output);
    return call.Answer(result);
}

// The trace file: every platform call written as it is made, for a host
// that is not changed (ZEL_VD_TRACE) or one that asks (zelVdTraceFile),
// across the host's own resets, with the display each reset or change of
// mode gives and what is left open when the process leaves.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "virtual_display/recorder.h"

namespace vd {
namespace {

// The stop waits poll and read the clock thousands of times in a row: their
// lines are written out with the next call of another kind, so that a
// process that crashes has its trace up to the call before.
bool InABurst(const Call &call) {
    return call.id == CallId::timeGetTime || (call.id == CallId::ExtEscape && call.escape == ESC_POLL_STATUS);
}

struct TraceWriter final : Listener {
    TraceWriter() { Listen(*this); }
    ~TraceWriter() { Close(); }

    void Heard(const Call &call) override {
        if (file == nullptr) {
            return;
        }
        const std::string text = Describe(call);
        if (call.number != 0) {
            fprintf(file, "#%u %s\n", call.number, text.c_str());
        } else {
            fprintf(file, "   %s\n", text.c_str());
        }
        if (!InABurst(call)) {
            fflush(file);
        }
    }

    void AfterReset() override { Note("reset: " + DescribeConfig(CurrentConfig())); }
    void AfterModeChange() override { Note("mode change: " + DescribeConfig(CurrentConfig())); }

    void BeforeExit() override {
        const LiveObjects live = Live();
        Note("exit: " + (live.empty() ? std::string("nothing left open") : "left open " + live.Describe()));
    }

    void Note(const std::string &line) {
        if (file != nullptr) {
            fprintf(file, "-- %s\n", line.c_str());
            fflush(file);
        }
    }

    void Close() {
        if (file != nullptr) {
            fclose(file);
            file = nullptr;
        }
    }

    FILE *file = nullptr;
} writer;

} // namespace

bool TraceFile(const std::string &path, std::string &why) {
    writer.Close();
    FILE *file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        why = path + ": " + strerror(errno);
        return false;
    }
    writer.file = file;
    writer.Note(Printed("zel virtual display trace, process %ld; #N: the Nth call that can fail, as ZEL_VD_FAIL "
                        "counts them",
                        static_cast<long>(getpid())));
    writer.Note("display: " + DescribeConfig(CurrentConfig()));
    return true;
}

void StopTraceFile() { writer.Close(); }

std::string DescribeConfig(const Config &c) {
    const DisplayInfo &i = c.info;
    return Printed("desktop %ux%u at %u bits; DisplayInfo present %u, extentA %u, extentB %u, maxSurfaceWidth %u, "
                   "overlayMemory %u; overlay rows aligned to %u bytes; mode word 0x%X; %s; %s DirectDraw",
                   c.desktopWidth, c.desktopHeight, i.displayBits, i.present, i.extentA, i.extentB, i.maxSurfaceWidth,
                   i.overlayMemory, c.pitchAlign, c.modeWord,
                   c.answerEscapes ? "the escapes answered" : "no escape answered",
                   c.personality == Personality::Documented ? "the documented" : "the default");
}

} // namespace vd

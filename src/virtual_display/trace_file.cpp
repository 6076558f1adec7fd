// The trace file's lines.
#include "virtual_display/trace_file.h"

#include <errno.h>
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

} // namespace

void TraceWriter::Heard(const Call &call) {
    if (file_ == nullptr) {
        return;
    }
    const std::string text = Describe(call);
    if (call.number != 0) {
        fprintf(file_, "#%u %s\n", call.number, text.c_str());
    } else {
        fprintf(file_, "   %s\n", text.c_str());
    }
    if (!InABurst(call)) {
        fflush(file_);
    }
}

void TraceWriter::NoteExit(const LiveObjects &live) {
    Note("exit: " + (live.empty() ? std::string("nothing left open") : "left open " + live.Describe()));
}

void TraceWriter::Note(const std::string &line) {
    if (file_ != nullptr) {
        fprintf(file_, "-- %s\n", line.c_str());
        fflush(file_);
    }
}

void TraceWriter::Close() {
    if (file_ != nullptr) {
        fclose(file_);
        file_ = nullptr;
    }
}

bool TraceWriter::Open(const std::string &path, std::string &why) {
    Close();
    FILE *file = fopen(path.c_str(), "w");
    if (file == nullptr) {
        why = path + ": " + strerror(errno);
        return false;
    }
    file_ = file;
    Note(Printed("zel virtual display trace, process %ld; #N: the Nth call that can fail, as ZEL_VD_FAIL counts them",
                 static_cast<long>(getpid())));
    Note("display: " + DescribeConfig(config_));
    return true;
}

std::string DescribeConfig(const Config &c) {
    const DisplayInfo &i = c.info;
    return Printed("desktop %ux%u at %u bits; DisplayInfo present %u, extentA %u, extentB %u, maxSurfaceWidth %u, "
                   "overlayMemory %u; overlay rows aligned to %u bytes; mode word 0x%X; %s; %s DirectDraw%s",
                   c.desktopWidth, c.desktopHeight, i.displayBits, i.present, i.extentA, i.extentB, i.maxSurfaceWidth,
                   i.overlayMemory, c.pitchAlign, c.modeWord,
                   c.answerEscapes ? "the escapes answered" : "no escape answered",
                   c.personality == Personality::Documented ? "the documented" : "the default",
                   c.yuy2 ? "" : ", which makes no YUY2 overlay");
}

} // namespace vd

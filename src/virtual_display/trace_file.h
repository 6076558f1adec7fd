// The trace file: every platform call written as it is made, for a host
// that is not changed (ZEL_VD_TRACE) or one that asks (zelVdTraceFile),
// across the host's own resets, with the display each reset or change of
// mode gives and what is left open when the process leaves.
#pragma once

#include <stdio.h>

#include <string>

#include "virtual_display/control_types.h"

namespace vd {

// The configuration in one line, for the trace file and the tools.
std::string DescribeConfig(const Config &config);

class TraceWriter final : public Listener {
  public:
    explicit TraceWriter(const Config &config) : config_(config) {}
    ~TraceWriter() { Close(); }
    TraceWriter(const TraceWriter &) = delete;
    TraceWriter &operator=(const TraceWriter &) = delete;

    // Every call from now on written to path as it is made, one line each
    // ("#N" its number where it can fail, then Describe), with a line for
    // each reset and what is left open at exit; held across resets. false,
    // and why, when path cannot be written; the trace file before it is
    // closed either way.
    bool Open(const std::string &path, std::string &why);
    void Close();
    // The last line: what the process left open, or why it ended.
    void NoteExit(const LiveObjects &live);
    void NoteEnd(const std::string &why) { Note(why); }

    void Heard(const Call &call) override;
    void AfterReset() override { Note("reset: " + DescribeConfig(config_)); }
    void AfterModeChange() override { Note("mode change: " + DescribeConfig(config_)); }

  private:
    void Note(const std::string &line);

    const Config &config_;
    FILE *file_ = nullptr;
};

} // namespace vd

// The clock and the video engine that runs on it: the millisecond clock the
// library reads (timeGetTime) and sleeps on (Sleep), real or virtual, and
// the engine's status word, modelled on that clock or scripted.
#pragma once

#include <stdint.h>

#include <vector>

#include "virtual_display/recorder.h"

namespace vd {

class Clock {
  public:
    explicit Clock(Recorder &recorder) : recorder_(recorder) {}

    // The clock the environment chose (the real one, unless KeepVirtual)
    // and the engine's model, as after boot.
    void Reset();
    // From now on, and at every reset, the virtual clock from 0 in steps of 1 ms.
    void KeepVirtual();

    void UseReal() { state_.virtualClock = false; }
    // Each reading of timeGetTime returns the clock, then advances it by
    // step. A step of 0 is refused: false, and the clock stays as it was.
    bool UseVirtual(uint32_t start, uint32_t step);
    uint32_t Now() const; // the clock's value, without a reading

    // By default a 60 Hz engine on the clock: active video while running,
    // the blank (bit 3 set, bit 0 clear) around the frame end and whenever
    // stopped. A script's values answer successive polls instead, the last
    // one repeated.
    void ModelStatus() { ScriptStatus({}); }
    void ScriptStatus(std::vector<uint32_t> values);
    // The status word the next poll reads: the script's next value, or the
    // model's for an engine that runs or is stopped.
    uint32_t NextStatus(bool running);

    // The stand-ins.
    DWORD TimeGetTime();
    void Sleep(DWORD milliseconds);

  private:
    struct State {
        bool virtualClock = false;
        uint32_t now = 0, step = 0;
        std::vector<uint32_t> statusScript; // empty: the engine's model
        size_t statusNext = 0;
    };

    uint32_t ModelledStatus(bool running) const;

    Recorder &recorder_;
    bool keptVirtual_ = false; // the environment's choice, which every reset goes back to
    State state_;
};

} // namespace vd

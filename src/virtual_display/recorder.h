// The recorder: the trace of the platform's calls, the faults armed on them
// and the listeners that hear them. Every stand-in of the platform runs as
// one PlatformCall, which consults the faults and records the call and its
// result, so that the stand-in's own body is its behaviour alone.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "virtual_display/control.h"

namespace vd {

// One platform call from its start to its answer, recorded when the scope
// that made it ends: its identity, the interface it was called on (or null),
// its arguments and effect, its result and whether a fault struck. Handles
// and addresses are recorded as their value. A call left by an exception
// gave no answer and is not recorded.
class PlatformCall {
  public:
    PlatformCall(CallId id, const void *object, std::string detail = "");
    ~PlatformCall();
    PlatformCall(const PlatformCall &) = delete;
    PlatformCall &operator=(const PlatformCall &) = delete;

    // Consumes one call of the armed faults: true when one strikes.
    bool FaultStrikes();

    // The call's result, recorded and answered.
    template <typename Result> Result Answer(Result result) {
        if constexpr (std::is_pointer_v<Result>) {
            call_.result = reinterpret_cast<long>(result);
        } else {
            call_.result = static_cast<long>(result);
        }
        return result;
    }

    // What the body adds to the record: what it made, an escape's blocks.
    Call &record() { return call_; }

  private:
    Call call_;
    int exceptionsBefore_;
};

// Most stand-ins: a fault that strikes answers onFault and the call does
// nothing else; otherwise body() does the call's work and answers.
template <typename Result, typename Body> Result Traced(CallId id, std::string detail, Result onFault, Body body) {
    PlatformCall call(id, nullptr, std::move(detail));
    return call.Answer(call.FaultStrikes() ? onFault : body());
}

// The trace and the faults as after boot; the listeners stay.
void ResetRecorder();
// Every listener hears that a reset is done.
void AnnounceReset();

} // namespace vd

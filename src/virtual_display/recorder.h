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
    // What a call that answers an HRESULT answers when a fault struck it:
    // the result its fault names, VDERR_INJECTED where it names none.
    HRESULT FaultAnswer() const { return faultAnswer_; }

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
    friend void NoteRefusal(std::string why);

    Call call_;
    HRESULT faultAnswer_ = VDERR_INJECTED;
    int exceptionsBefore_;
    PlatformCall *outer_; // the call this one runs inside, if any
};

// Where a stand-in refuses: why, in numbers ("1843200 bytes asked, 1048576
// free"), joins the record of the call it runs as, for the trace and its
// listeners, and the refusal is answered. A stand-in that refuses gives its
// reason so, at the place it refuses.
void NoteRefusal(std::string why);
template <typename Result> Result Refuse(Result result, std::string why) {
    NoteRefusal(std::move(why));
    return result;
}

// printf into a string, for details and reasons.
std::string Printed(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Most stand-ins: a fault that strikes answers onFault and the call does
// nothing else; otherwise body() does the call's work and answers.
template <typename Result, typename Body> Result Traced(CallId id, std::string detail, Result onFault, Body body) {
    PlatformCall call(id, nullptr, std::move(detail));
    return call.Answer(call.FaultStrikes() ? onFault : body());
}

// A stand-in that answers an HRESULT: a fault that strikes answers its
// result and the call does nothing else; otherwise body() does the work.
template <typename Body> HRESULT TracedResult(CallId id, std::string detail, Body body) {
    PlatformCall call(id, nullptr, std::move(detail));
    return call.Answer(call.FaultStrikes() ? call.FaultAnswer() : body());
}

// Arms a fault the environment asked for: held across resets.
void ArmStandingFault(const FaultRequest &fault);

// The trace and the faults as after boot; the listeners, the faults the
// environment asked for and the counts of the process stay.
void ResetRecorder();
// Every listener hears that a reset is done.
void AnnounceReset();
// Every listener hears that the display is in another mode.
void AnnounceModeChange();
// Every listener hears that the process is leaving.
void AnnounceExit();

} // namespace vd

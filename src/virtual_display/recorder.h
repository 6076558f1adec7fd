// The recorder: the trace of the platform's calls, the faults armed on them
// and the listeners that hear them. Every stand-in of the platform runs as
// one PlatformCall, which consults the faults and records the call and its
// result, so that the stand-in's own body is its behaviour alone.
#pragma once

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "virtual_display/control_types.h"

namespace vd {

class PlatformCall;

// The trace and the test's faults last until a reset; the listeners, the
// faults the environment asked for and the counts of the process, for the
// whole process. Every call is made holding the display's lock, which the
// owner hands over.
class Recorder {
  public:
    explicit Recorder(std::recursive_mutex &lock) : lock_(lock) {}
    std::recursive_mutex &lock() const { return lock_; }

    const std::vector<Call> &trace() const { return trace_; }
    void ClearTrace() { trace_.clear(); }
    std::vector<Call> TraceOf(CallId id) const;

    // The nth call of the platform function from now on fails (1: the next
    // one); persistent: every call from the nth on.
    void FailCall(CallId id, int nth, bool persistent, HRESULT answer);
    // A fault the environment asked for: held across resets.
    void ArmStandingFault(const FaultRequest &fault);
    // The test's faults go; the environment's stay.
    void ClearFaults();
    int InjectedFaults(CallId id) const;
    int ArmedFaults() const;
    const ProcessCounts &counts() const { return counts_; }

    // A listener joins once, for as long as the process lives, to hear each
    // call after the listeners there already or before them.
    void Listen(Listener &listener) { listeners_.push_back(&listener); }
    void ListenFirst(Listener &listener) { listeners_.insert(listeners_.begin(), &listener); }
    void AnnounceReset();
    void AnnounceModeChange();
    void AnnounceExit();

    // The trace and the test's faults as after boot.
    void Reset();

  private:
    friend class PlatformCall;

    struct Fault {
        CallId id;
        int remaining; // calls to let through before failing
        bool persistent;
        bool standing;  // the environment's: kept across resets
        HRESULT answer; // what a DirectDraw call it strikes answers
    };

    // Consumes one call of the armed faults for call: true when one strikes,
    // and answer is then the result of the first armed of those that struck.
    bool Strikes(Call &call, HRESULT &answer);
    void Record(Call &&call);
    void DropTestFaults();

    std::recursive_mutex &lock_;
    std::vector<Call> trace_;
    std::vector<Fault> faults_;
    std::vector<Listener *> listeners_;
    ProcessCounts counts_;
};

// One platform call from its start to its answer, recorded when the scope
// that made it ends: its identity, the interface it was called on (or null),
// its arguments and effect, its result and whether a fault struck. Handles
// and addresses are recorded as their value. A call left by an exception
// gave no answer and is not recorded. The call holds the display's lock
// from its start until its listeners have heard it: a desktop's event from
// another thread comes between two calls, never inside one.
class PlatformCall {
  public:
    PlatformCall(Recorder &recorder, CallId id, const void *object, std::string detail = "");
    ~PlatformCall();
    PlatformCall(const PlatformCall &) = delete;
    PlatformCall &operator=(const PlatformCall &) = delete;

    // Consumes one call of the armed faults: true when one strikes.
    bool FaultStrikes() { return recorder_.Strikes(call_, faultAnswer_); }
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

    std::lock_guard<std::recursive_mutex> hold_; // first made, last gone
    Recorder &recorder_;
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
template <typename Result, typename Body>
Result Traced(Recorder &recorder, CallId id, std::string detail, Result onFault, Body body) {
    PlatformCall call(recorder, id, nullptr, std::move(detail));
    return call.Answer(call.FaultStrikes() ? onFault : body());
}

// A stand-in that answers an HRESULT: a fault that strikes answers its
// result and the call does nothing else; otherwise body() does the work.
template <typename Body> HRESULT TracedResult(Recorder &recorder, CallId id, std::string detail, Body body) {
    PlatformCall call(recorder, id, nullptr, std::move(detail));
    return call.Answer(call.FaultStrikes() ? call.FaultAnswer() : body());
}

// "Name(detail) -> result", with a refusal's reason after a colon and
// "[injected fault]" for a fault.
std::string Describe(const Call &call);
// An HRESULT by its name, or in hexadecimal.
std::string ResultText(HRESULT result);

// Reads ZEL_VD_FAIL's grammar: faults apart by commas, each
// [NAME:]N[+][=RESULT], the Nth call (of the function named as the trace
// names it, or of any that can fail), with + every one after it too, and
// with =RESULT the failure a DirectDraw call answers, by its name in
// RESULT_NAMES. false, and why, for text that is none (a RESULT that is no
// failure's name, or one given to a call that answers no HRESULT); faults
// is then left empty.
bool ParseFaults(const std::string &text, std::vector<FaultRequest> &faults, std::string &why);

} // namespace vd

// The trace, the faults' countdowns and the listeners.
#include "virtual_display/recorder.h"

#include <stdio.h>

#include <exception>

namespace vd {
namespace {

struct Fault {
    CallId id;
    int remaining; // calls to let through before failing
    bool persistent;
};

struct Recorder {
    std::vector<Call> trace;
    std::vector<Fault> faults;
    std::vector<Listener *> listeners; // kept across resets
};

// The window joins the listeners before the display boots, to hear its
// first boot; joining reaches the record as it is.
Recorder &Unbooted() {
    static Recorder recorder;
    return recorder;
}

Recorder &TheRecorder() {
    Boot();
    return Unbooted();
}

} // namespace

PlatformCall::PlatformCall(CallId id, const void *object, std::string detail)
    : exceptionsBefore_(std::uncaught_exceptions()) {
    call_.id = id;
    call_.object = object;
    call_.detail = std::move(detail);
}

PlatformCall::~PlatformCall() {
    if (std::uncaught_exceptions() > exceptionsBefore_) {
        return;
    }
    Recorder &r = TheRecorder();
    // By index: a listener may join as it hears.
    for (size_t i = 0; i < r.listeners.size(); ++i) {
        r.listeners[i]->Heard(call_);
    }
    if (r.trace.size() >= TRACE_LIMIT) {
        r.trace.erase(r.trace.begin(), r.trace.begin() + TRACE_LIMIT / 2);
    }
    r.trace.push_back(std::move(call_));
}

bool PlatformCall::FaultStrikes() {
    bool strikes = false;
    for (Fault &fault : TheRecorder().faults) {
        if (fault.id != call_.id && fault.id != ANY_CALL) {
            continue;
        }
        if (fault.remaining > 0) {
            --fault.remaining;
        } else if (fault.remaining == 0) {
            strikes = true;
            if (!fault.persistent) {
                fault.remaining = -1; // spent
            }
        }
    }
    call_.injected = strikes;
    return strikes;
}

void ResetRecorder() {
    Recorder &r = TheRecorder();
    r.trace.clear();
    r.faults.clear();
}

void AnnounceReset() {
    Recorder &r = TheRecorder();
    for (size_t i = 0; i < r.listeners.size(); ++i) {
        r.listeners[i]->AfterReset();
    }
}

// ---- Trace ----

const std::vector<Call> &Trace() { return TheRecorder().trace; }
void ClearTrace() { TheRecorder().trace.clear(); }

std::vector<Call> TraceOf(CallId id) {
    std::vector<Call> calls;
    for (const Call &call : TheRecorder().trace) {
        if (call.id == id) {
            calls.push_back(call);
        }
    }
    return calls;
}

std::vector<Call> Escapes() { return TraceOf(CallId::ExtEscape); }

std::string Describe(const Call &call) {
    char result[48];
    if (InfoOf(call.id).result == ResultReads::Hex) {
        snprintf(result, sizeof result, "0x%08lX", static_cast<unsigned long>(call.result));
    } else {
        snprintf(result, sizeof result, "%ld", call.result);
    }
    std::string text = std::string(CallName(call.id)) + "(" + call.detail + ") -> " + result;
    if (call.injected) {
        text += " [injected fault]";
    }
    return text;
}

void Listen(Listener &listener) { Unbooted().listeners.push_back(&listener); }

void ListenFirst(Listener &listener) {
    std::vector<Listener *> &listeners = Unbooted().listeners;
    listeners.insert(listeners.begin(), &listener);
}

// ---- Faults ----

void FailCall(CallId id, int nth, bool persistent) {
    TheRecorder().faults.push_back(Fault{id, nth < 1 ? 0 : nth - 1, persistent});
}

void ClearFaults() { TheRecorder().faults.clear(); }

int InjectedFaults(CallId id) {
    int count = 0;
    for (const Call &call : TheRecorder().trace) {
        count += call.injected && (id == ANY_CALL || call.id == id) ? 1 : 0;
    }
    return count;
}

} // namespace vd

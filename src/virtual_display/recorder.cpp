// The trace, the faults' countdowns and the listeners.
#include "virtual_display/recorder.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <exception>

namespace vd {
namespace {

// The call whose stand-in is at work, for its refusal's reason.
thread_local PlatformCall *currentCall = nullptr;

} // namespace

PlatformCall::PlatformCall(Recorder &recorder, CallId id, const void *object, std::string detail)
    : hold_(recorder.lock()), recorder_(recorder), exceptionsBefore_(std::uncaught_exceptions()), outer_(currentCall) {
    call_.id = id;
    call_.object = object;
    call_.detail = std::move(detail);
    currentCall = this;
}

PlatformCall::~PlatformCall() {
    currentCall = outer_;
    if (std::uncaught_exceptions() > exceptionsBefore_) {
        return;
    }
    recorder_.Record(std::move(call_));
}

void Recorder::Record(Call &&call) {
    // By index: a listener may join as it hears.
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->Heard(call);
    }
    if (trace_.size() >= TRACE_LIMIT) {
        trace_.erase(trace_.begin(), trace_.begin() + TRACE_LIMIT / 2);
    }
    trace_.push_back(std::move(call));
}

bool Recorder::Strikes(Call &call, HRESULT &answer) {
    call.number = ++counts_.calls;
    bool strikes = false;
    for (Fault &fault : faults_) {
        if (fault.id != call.id && fault.id != ANY_CALL) {
            continue;
        }
        if (fault.remaining > 0) {
            --fault.remaining;
        } else if (fault.remaining == 0) {
            answer = strikes ? answer : fault.answer; // the first armed answers
            strikes = true;
            if (!fault.persistent) {
                fault.remaining = -1; // spent
            }
        }
    }
    call.injected = strikes;
    if (strikes && counts_.faults++ == 0) {
        counts_.firstFault = call.number;
        counts_.firstFaultId = call.id;
    }
    return strikes;
}

void NoteRefusal(std::string why) {
    if (currentCall != nullptr) {
        currentCall->call_.why = std::move(why);
    }
}

std::string Printed(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0 || static_cast<size_t>(length) < sizeof text) {
        return length < 0 ? "" : text;
    }
    std::string longer(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    vsnprintf(&longer[0], longer.size(), format, args);
    va_end(args);
    longer.resize(static_cast<size_t>(length));
    return longer;
}

void Recorder::DropTestFaults() {
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(), [](const Fault &f) { return !f.standing; }),
                  faults_.end());
}

void Recorder::Reset() {
    trace_.clear();
    DropTestFaults();
}

void Recorder::AnnounceReset() {
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->AfterReset();
    }
}

void Recorder::AnnounceModeChange() {
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->AfterModeChange();
    }
}

void Recorder::AnnounceExit() {
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->BeforeExit();
    }
}

// ---- Trace ----

std::vector<Call> Recorder::TraceOf(CallId id) const {
    std::vector<Call> calls;
    for (const Call &call : trace_) {
        if (call.id == id) {
            calls.push_back(call);
        }
    }
    return calls;
}

std::string ResultText(HRESULT result) {
    for (const ResultName &known : RESULT_NAMES) {
        if (known.value == result) {
            return known.name;
        }
    }
    return Printed("0x%08lX", static_cast<unsigned long>(result));
}

std::string Describe(const Call &call) {
    const ResultReads reads = InfoOf(call.id).result;
    const std::string result = reads == ResultReads::Code ? ResultText(call.result)
                               : reads == ResultReads::Decimal
                                   ? std::to_string(call.result)
                                   : Printed("0x%08lX", static_cast<unsigned long>(call.result));
    std::string text = std::string(CallName(call.id)) + "(" + call.detail + ") -> " + result;
    if (!call.why.empty()) {
        text += ": " + call.why;
    }
    if (call.injected) {
        text += " [injected fault]";
    }
    return text;
}

// ---- Faults ----

void Recorder::FailCall(CallId id, int nth, bool persistent, HRESULT answer) {
    faults_.push_back(Fault{id, nth < 1 ? 0 : nth - 1, persistent, false, answer});
}

void Recorder::ClearFaults() { DropTestFaults(); }

void Recorder::ArmStandingFault(const FaultRequest &fault) {
    faults_.push_back(Fault{fault.id, fault.nth < 1 ? 0 : fault.nth - 1, fault.persistent, true, fault.answer});
}

namespace {

std::string Trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A call by the name the trace gives it, or by its method's name alone
// where only one call has it ("CreateSurface").
bool CallNamed(const std::string &name, CallId &id, std::string &why) {
    int found = 0;
    for (const CallInfo &call : CALLS) {
        const std::string full = call.name;
        const size_t colons = full.rfind("::");
        if (call.id != CallId::Any &&
            (full == name || (colons != std::string::npos && full.substr(colons + 2) == name))) {
            id = call.id;
            ++found;
        }
    }
    if (found == 1) {
        return true;
    }
    why = found == 0 ? "no call is named \"" + name + "\" (the names are the trace's, such as ExtEscape or " +
                           "IDirectDraw::CreateSurface)"
                     : "\"" + name + "\" names more than one call: give its interface too";
    return false;
}

// A failure by the name the trace gives it (RESULT_NAMES).
bool FailureNamed(const std::string &name, HRESULT &result, std::string &why) {
    std::string names;
    for (const ResultName &known : RESULT_NAMES) {
        if (name == known.name) {
            result = known.value;
            why = "a fault answers a failure, and " + name + " is success";
            return result != DD_OK;
        }
        names += known.value == DD_OK ? "" : std::string(names.empty() ? "" : ", ") + known.name;
    }
    why = "no DirectDraw result is named \"" + name + "\" (the failures are the trace's names: " + names + ")";
    return false;
}

constexpr const char *GRAMMAR = "[NAME:]N[+][=RESULT] with a count N from 1";

bool ParseFault(const std::string &item, FaultRequest &fault, std::string &why) {
    std::string text = Trimmed(item);
    fault = FaultRequest{};
    const size_t equals = text.find('=');
    const std::string result = equals == std::string::npos ? "" : Trimmed(text.substr(equals + 1));
    if (equals != std::string::npos) {
        text = Trimmed(text.substr(0, equals));
    }
    if (!text.empty() && text.back() == '+') {
        fault.persistent = true;
        text.pop_back();
    }
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos && (colon == 0 || text[colon - 1] != ':')) {
        if (!CallNamed(Trimmed(text.substr(0, colon)), fault.id, why)) {
            why = "\"" + Trimmed(item) + "\": " + why;
            return false;
        }
        text = Trimmed(text.substr(colon + 1));
    }
    unsigned long n = 0;
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        n = std::stoul(text);
    }
    if (!digits || n == 0) {
        why = "\"" + Trimmed(item) + "\" is not " + GRAMMAR;
        return false;
    }
    fault.nth = static_cast<int>(n);
    if (equals == std::string::npos) {
        return true;
    }
    if (!FailureNamed(result, fault.answer, why)) {
        why = "\"" + Trimmed(item) + "\": " + why;
        return false;
    }
    if (fault.id != ANY_CALL && InfoOf(fault.id).result != ResultReads::Code) {
        why = "\"" + Trimmed(item) + "\": " + CallName(fault.id) +
              " answers no HRESULT, and only DirectDraw's calls answer a RESULT";
        return false;
    }
    return true;
}

} // namespace

bool ParseFaults(const std::string &text, std::vector<FaultRequest> &faults, std::string &why) {
    faults.clear();
    std::vector<FaultRequest> read;
    for (size_t from = 0;;) {
        const size_t comma = text.find(',', from);
        FaultRequest fault;
        if (!ParseFault(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from), fault, why)) {
            return false;
        }
        read.push_back(fault);
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    faults = std::move(read);
    return true;
}

int Recorder::ArmedFaults() const {
    int armed = 0;
    for (const Fault &fault : faults_) {
        armed += fault.remaining >= 0 ? 1 : 0;
    }
    return armed;
}

int Recorder::InjectedFaults(CallId id) const {
    int count = 0;
    for (const Call &call : trace_) {
        count += call.injected && (id == ANY_CALL || call.id == id) ? 1 : 0;
    }
    return count;
}

} // namespace vd

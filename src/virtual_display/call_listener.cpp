// A call as the C controls tell it.
#include "virtual_display/call_listener.h"

#include <string.h>

#include <string>

#include "virtual_display/recorder.h"

namespace vd {

void CallListener::Heard(const Call &call) {
    if (listener_ == nullptr) {
        return;
    }
    const std::string description = Describe(call);
    ZelVdCall c;
    memset(&c, 0, sizeof c);
    c.size = sizeof c;
    c.name = CallName(call.id);
    c.description = description.c_str();
    if (call.id == CallId::ExtEscape && call.escape == ESC_POLL_STATUS) {
        c.kind = VD_CALL_STATUS_POLL;
        memcpy(&c.status, call.output.data(),
               call.output.size() < sizeof c.status ? call.output.size() : sizeof c.status);
    } else if (call.id == CallId::timeGetTime) {
        c.kind = VD_CALL_CLOCK;
    } else if (call.id == CallId::Sleep) {
        c.kind = VD_CALL_YIELD;
    }
    listener_(&c, context_);
}

} // namespace vd

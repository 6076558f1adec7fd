// The host's call listener (zelVdSetCallListener): each call told in the C
// controls' terms, before the display's own listeners hear it.
#pragma once

#include "virtual_display.h"
#include "virtual_display/control_types.h"

namespace vd {

class CallListener final : public Listener {
  public:
    // listener (null: none) hears every call with context; a reset removes it.
    void Set(ZelVdCallListener listener, void *context) {
        listener_ = listener;
        context_ = context;
    }

    void Heard(const Call &call) override;
    void AfterReset() override { Set(nullptr, nullptr); }

  private:
    ZelVdCallListener listener_ = nullptr;
    void *context_ = nullptr;
};

} // namespace vd

// Format negotiation: the host's record copied into the answer, each choice
// field tested or answered in a fixed order, then the fixed answers.
#include <string.h>

#include "format/format.h"
#include "state/driver_state.h"

namespace zel {

namespace {

// optionSet and pixelFormat: a proposed single choice stays; otherwise the
// field gets every choice, and a proposal that was none fails.
bool SettleChoice(bool proposed, uint32_t &field, uint32_t choices) {
    if (proposed && IsSingleChoice(field, choices)) {
        return true;
    }
    field = choices;
    return !proposed;
}

} // namespace

// A failure returns at once and leaves the answer as far as it got. After the
// copy the answer holds the input's values and every test reads its field
// before writing it, so one record may be both input and output.
int32_t ZEL_CALL NegotiateFormat(DriverTable *table, uint32_t request, const StreamFormat *input,
                                 StreamFormat *output) {
    const DriverEntry entry;
    if (table == nullptr || input == nullptr || output == nullptr || input->size != STREAM_FORMAT_SIZE) {
        return RC_BAD_REQUEST;
    }
    const DisplayInfo &display = entry.state.displayInfo;
    memmove(output, input, sizeof *output);
    StreamFormat &answer = *output;

    if ((request & REQ_TAG) == 0) {
        answer.formatTag = FORMAT_TAG;
    } else if (answer.formatTag != FORMAT_TAG) {
        return RC_BAD_REQUEST;
    }

    if ((request & REQ_FLAGS) == 0) {
        answer.flags = FLAGS_MASK;
    } else if (zelFlagsAcceptable(answer.flags)) {
        answer.flags &= FLAGS_MASK;
    } else {
        return RC_BAD_FLAGS;
    }

    answer.capabilityBits = CAPABILITY_BITS;
    if (!SettleChoice((request & REQ_OPTIONS) != 0, answer.optionSet, OPTIONS_ALL)) {
        return RC_BAD_OPTION;
    }
    if (!SettleChoice((request & REQ_PIXEL_FORMAT) != 0, answer.pixelFormat, PIXEL_FORMATS_ALL)) {
        return RC_BAD_PIXEL_FORMAT;
    }
    answer.clearedWord = 0;
    answer.colorKey = DEFAULT_COLOR_KEY;
    FillCapabilities(display, &answer.capabilities);

    if ((request & REQ_PLACEMENT) != 0) {
        return ValidatePlacement(display, &answer.placement);
    }
    return RC_OK;
}

} // namespace zel

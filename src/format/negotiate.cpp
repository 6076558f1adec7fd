#include "format/format.h"

namespace zel {

// Placeholder until negotiation is built: answers a null table as it will.
int32_t ZEL_CALL NegotiateFormat(DriverTable *table, uint32_t, const StreamFormat *, StreamFormat *) {
    return table == nullptr ? RC_BAD_REQUEST : RC_NOT_SUPPORTED;
}

} // namespace zel

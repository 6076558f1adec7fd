#include "stream/stream.h"

namespace zel {

// Placeholder until streams are built: answers a null table as it will.
int32_t ZEL_CALL OpenStream(DriverTable *table, const StreamFormat *, StreamTable **) {
    return table == nullptr ? RC_NULL_POINTER : RC_NOT_SUPPORTED;
}

} // namespace zel

#include "transfer/frame_copy.h"

namespace zel {

// Placeholders until the copy is built.
int32_t ZEL_CALL CopyFromSurface(StreamTable *, const LockInfo *, const ZelRect *, void *, int32_t, const ZelRect *) {
    return RC_NOT_SUPPORTED;
}

int32_t ZEL_CALL CopyToSurface(StreamTable *, const void *, int32_t, const ZelRect *, const LockInfo *,
                               const ZelRect *) {
    return RC_NOT_SUPPORTED;
}

} // namespace zel

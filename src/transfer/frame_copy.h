// Copying rectangles of two-byte pixels between host buffers and the
// locked overlay surface: the stream table's CopyFromSurface and
// CopyToSurface.
#pragma once

#include "driver_api.h"

namespace zel {

int32_t ZEL_CALL CopyFromSurface(StreamTable *stream, const LockInfo *info, const ZelRect *surfaceRect, void *buffer,
                                 int32_t stride, const ZelRect *bufferRect);
int32_t ZEL_CALL CopyToSurface(StreamTable *stream, const void *buffer, int32_t stride, const ZelRect *surfaceRect,
                               const LockInfo *info, const ZelRect *bufferRect);

} // namespace zel

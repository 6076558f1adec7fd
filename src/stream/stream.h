// Streams: OpenStream, the driver table's entry that makes one, and the
// entries of the stream table it hands out, all but the copies (transfer/).
// The block behind each table and the checks every entry makes first are
// state/'s.
#pragma once

#include "driver_api.h"

namespace zel {

int32_t ZEL_CALL OpenStream(DriverTable *table, const StreamFormat *format, StreamTable **stream);

int32_t ZEL_CALL CloseStream(StreamTable *stream);
int32_t ZEL_CALL StartVideo(StreamTable *stream);
int32_t ZEL_CALL StopVideo(StreamTable *stream);
int32_t ZEL_CALL ShowOverlay(StreamTable *stream);
int32_t ZEL_CALL HideOverlay(StreamTable *stream);
int32_t ZEL_CALL GetFormat(StreamTable *stream, StreamFormat *format);
int32_t ZEL_CALL SetFormat(StreamTable *stream, const StreamFormat *format);
int32_t ZEL_CALL SetPlacement(StreamTable *stream, const PlacementBlock *placement);
int32_t ZEL_CALL Lock(StreamTable *stream, LockInfo *info);
int32_t ZEL_CALL Unlock(StreamTable *stream);
int32_t ZEL_CALL UnsupportedWithTwoArguments(StreamTable *stream, uint32_t a, uint32_t b);
int32_t ZEL_CALL UnsupportedWithOneArgument(StreamTable *stream, uint32_t a);

} // namespace zel

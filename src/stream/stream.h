// Streams: the block behind each stream table and the stream operations.
#pragma once

#include "driver_api.h"
#include "platform/platform.h"

namespace zel {

constexpr uint32_t STREAM_TABLE_SIZE = sizeof(StreamTable);

// What the host receives from OpenStream is the table at its head.
struct StreamBlock {
    StreamTable table;
    HGLOBAL blockHandle;
    uint32_t colorKey;       // the destination key in effect for this stream
    StreamFormat formatCopy; // the format last applied
};
static_assert(sizeof(StreamBlock) == 508, "StreamBlock");
static_assert(offsetof(StreamBlock, blockHandle) == 64, "StreamBlock.blockHandle");
static_assert(offsetof(StreamBlock, colorKey) == 68, "StreamBlock.colorKey");
static_assert(offsetof(StreamBlock, formatCopy) == 72, "StreamBlock.formatCopy");

inline StreamBlock *BlockOf(StreamTable *stream) { return reinterpret_cast<StreamBlock *>(stream); }

int32_t ZEL_CALL OpenStream(DriverTable *table, const StreamFormat *format, StreamTable **stream);

} // namespace zel

// OpenStream: a stream block, the overlay surface made or shared, the
// display driver told, the format put into effect.
#include "display/overlay.h"
#include "display/presentation.h"
#include "display/recovery.h"
#include "display/surface.h"
#include "format/format.h"
#include "state/driver_state.h"
#include "stream/stream.h"
#include "transfer/frame_copy.h"

namespace zel {

namespace {

void FillTable(StreamBlock &block, HGLOBAL handle) {
    StreamTable &table = block.table;
    table.size = STREAM_TABLE_SIZE;
    table.CloseStream = CloseStream;
    table.StartVideo = StartVideo;
    table.StopVideo = StopVideo;
    table.ShowOverlay = ShowOverlay;
    table.HideOverlay = HideOverlay;
    table.GetFormat = GetFormat;
    table.SetFormat = SetFormat;
    table.Unsupported8 = UnsupportedWithTwoArguments;
    table.SetPlacement = SetPlacement;
    table.Lock = Lock;
    table.Unlock = Unlock;
    table.CopyFromSurface = CopyFromSurface;
    table.CopyToSurface = CopyToSurface;
    table.Unsupported14 = UnsupportedWithOneArgument;
    table.zero = 0;
    block.blockHandle = handle;
}

// What follows the checks and the block's allocation: the surface, its
// description, ESC_SURFACE_READY, the format. On failure the streams open
// keep the surface they had.
ResultCode SetUpStream(DriverState &state, StreamBlock &block, const StreamFormat &format) {
    if (const ResultCode obtained = ObtainStreamSurface(state, format); !Ok(obtained)) {
        return obtained;
    }
    AnnounceSurface(state);
    const uint32_t chosenBefore = state.presentation.chosenKey;
    const ResultCode rc = ApplyFormat(state, &block, &format);
    // The duplicate serves every stream from now on; after a change of mode
    // that made the surfaces anew under the format, the new mode's surface
    // does, the format in effect or not.
    if (Ok(rc)) {
        KeepObtained(state.overlay);
    } else {
        UndoObtained(state.overlay);
        // The key a later remake paints is a live stream's, not the one of a
        // stream that never opened: the streams' overlay shows with theirs.
        state.presentation.chosenKey = chosenBefore;
    }
    return rc;
}

} // namespace

int32_t ZEL_CALL OpenStream(DriverTable *table, const StreamFormat *format, StreamTable **stream) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (table == nullptr || format == nullptr || stream == nullptr) {
        return RC_NULL_POINTER;
    }
    if (!IsOpenDriver(state, table) || format->size != STREAM_FORMAT_SIZE) {
        return RC_BAD_SIZE;
    }
    if (!IsSingleChoice(format->pixelFormat, PIXEL_FORMATS_ALL)) {
        return RC_BAD_PIXEL_FORMAT;
    }
    // Memory reached only under the surface's own lock: a duplicate would
    // take the place of the interface that holds the host's lock, which would
    // then be given up.
    if (HeldForHost(state.overlay)) {
        return RC_LOCK_STATE;
    }
    if (!MakeRoomForLiveStream(state)) {
        return RC_NO_MEMORY;
    }
    HGLOBAL handle = nullptr;
    StreamBlock *block = static_cast<StreamBlock *>(AllocateHostBlock(sizeof(StreamBlock), handle));
    if (block == nullptr) {
        FreeLiveStreamsIfNone(state);
        return RC_NO_MEMORY;
    }
    FillTable(*block, handle);
    if (const ResultCode rc = SetUpStream(state, *block, *format); !Ok(rc)) {
        FreeHostBlock(handle);
        FreeLiveStreamsIfNone(state);
        return rc.code;
    }
    ++state.openStreamCount;
    AddLiveStream(state, block);
    *stream = &block->table;
    return RC_OK;
}

} // namespace zel

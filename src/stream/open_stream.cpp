// OpenStream: a stream block, the overlay surface made or shared, the
// display driver told, the format put into effect.
#include "display/directdraw.h"
#include "display/escape.h"
#include "display/overlay.h"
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
// description, ESC_SURFACE_READY, the format. On failure the overlay holds
// a surface only if it is the one the state keeps.
int32_t SetUpStream(DriverState &state, StreamBlock &block, const StreamFormat &format) {
    OverlaySurface &overlay = state.overlay;
    IDirectDrawSurface *earlier = overlay.overlaySurface;
    if (const int32_t rc =
            ObtainOverlaySurface(state.directDraw, overlay, format.placement.surfaceRect, format.pixelFormat);
        rc != RC_OK) {
        return rc;
    }
    if (DescribeOverlaySurface(overlay) != DD_OK) {
        // The surface obtained stays; the one a duplicate replaced has no
        // other holder.
        ReleaseObject(earlier);
        return RC_OVERLAY_FAILED;
    }
    SendEscape(state.displayDc, ESC_SURFACE_READY, 0, nullptr, 0, nullptr);
    if (const int32_t rc = ApplyFormat(state, &block, &format); rc != RC_OK) {
        ReleaseObject(overlay.overlaySurface);
        overlay.overlaySurface = earlier;
        return rc;
    }
    // The duplicate serves every stream from now on.
    ReleaseObject(earlier);
    return RC_OK;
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
    if (state.overlay.underLock && state.lockCount > 0) {
        return RC_LOCK_STATE;
    }
    StreamTable **slot = LiveStreamSlot(state, nullptr);
    HGLOBAL handle = nullptr;
    StreamBlock *block =
        slot != nullptr ? static_cast<StreamBlock *>(AllocateHostBlock(sizeof(StreamBlock), handle)) : nullptr;
    if (block == nullptr) {
        return RC_NO_MEMORY;
    }
    FillTable(*block, handle);
    if (const int32_t rc = SetUpStream(state, *block, *format); rc != RC_OK) {
        FreeHostBlock(handle);
        return rc;
    }
    ++state.openStreamCount;
    *slot = &block->table;
    *stream = &block->table;
    return RC_OK;
}

} // namespace zel

// OpenStream: a stream block, the overlay surface made or shared, the
// display driver told, the format put into effect.
#include "display/directdraw.h"
#include "display/escape.h"
#include "display/overlay.h"
#include "display/recovery.h"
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

// The surface for a new stream, obtained and described, into obtained; one
// found lost is given up, the driver's surfaces restored, and one obtained
// again. RC_OK or RC_OVERLAY_FAILED; then obtained holds a surface only when
// one was made anew.
int32_t ObtainDescribed(DriverState &state, const StreamFormat &format, OverlaySurface &obtained) {
    for (int tries = 1;; ++tries) {
        if (ObtainOverlaySurface(state.directDraw, state.overlay, format.placement.surfaceRect, format.pixelFormat,
                                 obtained) != RC_OK) {
            return RC_OVERLAY_FAILED;
        }
        const HRESULT described = DescribeOverlaySurface(obtained);
        if (described == DD_OK) {
            return RC_OK;
        }
        if (described != DDERR_SURFACELOST || tries > 1) {
            return RC_OVERLAY_FAILED;
        }
        ReleaseObject(obtained.overlaySurface);
        if (!RecoverSurfaces(state)) {
            return RC_OVERLAY_FAILED;
        }
    }
}

// What follows the checks and the block's allocation: the surface, its
// description, ESC_SURFACE_READY, the format. On failure the overlay holds
// a surface only if it is the one the state keeps.
int32_t SetUpStream(DriverState &state, StreamBlock &block, const StreamFormat &format) {
    OverlaySurface &overlay = state.overlay;
    // A duplicate could not take the surface's own lock while one is kept.
    if (GiveBackKeptLock(overlay) != DD_OK) {
        return RC_OVERLAY_FAILED;
    }
    OverlaySurface obtained;
    const int32_t described = ObtainDescribed(state, format, obtained);
    const OverlaySurface earlier = overlay; // as a restore left it
    if (described != RC_OK) {
        if (earlier.overlaySurface == nullptr) {
            // A surface made anew stays, with its record as far as it got.
            overlay = obtained;
        } else {
            // A duplicate goes: the streams open keep their surface, its
            // description and their lock as they were. A lock of the
            // surface the display kept is given back before the next.
            ReleaseObject(obtained.overlaySurface);
            overlay.lockKept = overlay.lockKept || obtained.lockKept;
        }
        return RC_OVERLAY_FAILED;
    }
    overlay = obtained;
    state.supersededOverlay = earlier.overlaySurface;
    SendEscape(state.displayDc, ESC_SURFACE_READY, 0, nullptr, 0, nullptr);
    const int32_t rc = ApplyFormat(state, &block, &format);
    IDirectDrawSurface *superseded = state.supersededOverlay;
    state.supersededOverlay = nullptr;
    if (rc != RC_OK && (earlier.overlaySurface == nullptr || superseded != nullptr)) {
        // The new surface goes; the streams open keep theirs, with its
        // description, as they were.
        const bool kept = overlay.lockKept;
        ReleaseObject(overlay.overlaySurface);
        if (earlier.overlaySurface != nullptr) {
            overlay = earlier;
            overlay.lockKept = overlay.lockKept || kept;
        }
        return rc;
    }
    // The duplicate serves every stream from now on; after a change of mode
    // that made the surfaces anew under the format, the new mode's surface
    // does, the format in effect or not.
    ReleaseObject(superseded);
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
    if (state.overlay.underLock && state.lockCount > 0) {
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
    if (const int32_t rc = SetUpStream(state, *block, *format); rc != RC_OK) {
        FreeHostBlock(handle);
        FreeLiveStreamsIfNone(state);
        return rc;
    }
    ++state.openStreamCount;
    AddLiveStream(state, block);
    *stream = &block->table;
    return RC_OK;
}

} // namespace zel

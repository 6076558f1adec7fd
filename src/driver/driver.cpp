// The exported entry and the driver table's entries: open, close,
// QueryStatus; the table's other entries are format negotiation and
// OpenStream.
#include <string.h>

#include "display/directdraw.h"
#include "display/escape.h"
#include "display/recovery.h"
#include "display/surface.h"
#include "format/format.h"
#include "state/driver_state.h"
#include "stream/stream.h"

namespace zel {

namespace {

int32_t ZEL_CALL CloseDriver(DriverTable *table) {
    const DriverEntry entry;
    DriverState &state = entry.state;
    if (table == nullptr) {
        return RC_NULL_POINTER;
    }
    if (!IsOpenDriver(state, table) || table->size != DRIVER_TABLE_SIZE) {
        return RC_BAD_SIZE;
    }
    if (state.openStreamCount > 0) {
        return RC_STREAMS_OPEN;
    }
    CloseDirectDraw(state);
    FreeLiveStreams(state);
    FreeHostBlock(state.openTableBlock);
    state.openTable = nullptr;
    state.openTableBlock = nullptr;
    // The next open makes its own; a host that opens and closes the driver
    // all day keeps none.
    CloseDisplayContext(state.displayDc);
    return RC_OK;
}

int32_t ZEL_CALL QueryStatus(DriverTable *table) {
    const DriverEntry entry;
    const DriverState &state = entry.state;
    if (table == nullptr) {
        return QUERY_NULL_TABLE;
    }
    return (GetDisplayMode(state.displayDc) & MODE_WORD_ON) != 0 ? QUERY_MODE_ON : QUERY_MODE_OFF;
}

int32_t ZEL_CALL DriverNotSupported(DriverTable *, uint32_t) {
    const DriverEntry entry;
    return RC_NOT_SUPPORTED;
}

int32_t OpenDriver(DriverState &state, DriverTable **result) {
    if (result == nullptr) {
        return RC_NULL_POINTER;
    }
    // One overlay, one driver: a second open would pull the state out from
    // under the first driver's streams.
    if (state.openTable != nullptr) {
        return RC_OVERLAY_FAILED;
    }
    // The new context is proven by the display driver's answer before it
    // takes the place of the one an earlier open left: an open that fails
    // there fails as a first one would, and leaves what was there.
    HDC dc = OpenDisplayContext();
    DisplayInfo info;
    memset(&info, 0, sizeof info);
    if (dc == nullptr || GetDisplayInfo(dc, info) == 0) {
        CloseDisplayContext(dc);
        return RC_OVERLAY_FAILED;
    }
    if (dc != state.displayDc) {
        CloseDisplayContext(state.displayDc);
    }
    state.displayDc = dc;
    state.displayInfo = info;
    state.presentation = Presentation{}; // a new primary surface shows nothing of ours
    if (const ResultCode rc = OpenDirectDraw(state); !Ok(rc)) {
        return rc.code;
    }
    FollowPrimaryDepth(state);
    HGLOBAL handle = nullptr;
    DriverTable *table = static_cast<DriverTable *>(AllocateHostBlock(sizeof(DriverTable), handle));
    if (table == nullptr) {
        return RC_NO_MEMORY;
    }
    table->size = DRIVER_TABLE_SIZE;
    table->CloseDriver = CloseDriver;
    table->QueryStatus = QueryStatus;
    table->NegotiateFormat = NegotiateFormat;
    table->OpenStream = OpenStream;
    table->Unsupported5 = DriverNotSupported;
    table->Unsupported6 = DriverNotSupported;
    table->zero = 0;
    table->blockHandle = handle;
    *result = table;
    state.openStreamCount = 0;
    state.lockCount = 0;
    state.openTable = table;
    state.openTableBlock = handle;
    return RC_OK;
}

} // namespace

} // namespace zel

extern "C" ZEL_EXPORT int32_t ZEL_CALL zelDriverProc(uint32_t message, uint32_t, DriverTable **table) {
    const zel::DriverEntry entry;
    if (message != MSG_OPEN_DRIVER) {
        return RC_UNKNOWN_MESSAGE;
    }
    return zel::OpenDriver(entry.state, table);
}

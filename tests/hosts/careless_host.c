/*
 * A careless host, for the fault walk's tests: it plays a frame on the
 * default display, then boots the documented DirectDraw itself and plays
 * again there, so that the walk counts on across its own reset. Its faults:
 * when OpenStream fails it leaves with the driver open; it writes through
 * the lock record of a Lock that failed; and on the documented display it
 * tries a SetPlacement that fails again every millisecond, for ever.
 */
#include <time.h>

#include "host_records.h"
#include "virtual_display.h"

static int Play(uint32_t directDraw) {
    ZelVdConfig display;
    DriverTable *driver = NULL;
    StreamTable *stream = NULL;
    LockInfo lock;
    const StreamFormat format =
        HostFormat(PIXEL_FORMAT_RGB_2, HostPlacement(64, 48, HostRect(0, 0, 1024, 768), HostRect(10, 10, 74, 58)));
    const PlacementBlock larger = HostPlacement(128, 96, HostRect(0, 0, 1024, 768), HostRect(10, 10, 138, 106));
    const struct timespec millisecond = {0, 1000000};

    zelVdDefaultConfig(&display);
    display.directDraw = directDraw;
    if (zelVdReset(&display) != VD_OK || zelDriverProc(MSG_OPEN_DRIVER, 0, &driver) != RC_OK) {
        return 1;
    }
    if (driver->OpenStream(driver, &format, &stream) != RC_OK) {
        return 1; /* the driver is left open */
    }
    memset(&lock, 0, sizeof lock);
    stream->Lock(stream, &lock); /* not checked */
    memset(lock.surfaceAddress, 0x55, 64);
    stream->Unlock(stream);
    while (directDraw == VD_DIRECTDRAW_DOCUMENTED && stream->SetPlacement(stream, &larger) != RC_OK) {
        nanosleep(&millisecond, NULL);
    }
    stream->CloseStream(stream);
    return driver->CloseDriver(driver) == RC_OK ? 0 : 1;
}

int main(void) {
    if (Play(VD_DIRECTDRAW_DEFAULT) != 0) {
        return 1;
    }
    return Play(VD_DIRECTDRAW_DOCUMENTED);
}

/*
 * A host that keeps every duty of the host guide but the one its argument
 * names, for the host checks' tests: it plays a frame in a window, moves the
 * window, plays another, closes and paints the desktop again where the
 * window was, and on the way breaks that one duty. "keep" breaks none, and
 * "other-thread" takes the lock on one thread while another meets it, as
 * the guide allows. Exit status 0, or 1 where a step the case relies on did
 * not do what it should (a write let through that did not land, say).
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "host_records.h"
#include "virtual_display.h"

#define WIDTH 64
#define HEIGHT 48

static const char *breaks = "keep";
static DriverTable *driver;
static StreamTable *stream;
static uint16_t frame[HEIGHT][WIDTH];
static const ZelRect whole = {0, 0, WIDTH, HEIGHT};

static int Breaks(const char *duty) { return strcmp(breaks, duty) == 0; }

static int Ok(const char *step, int32_t rc) {
    if (rc != RC_OK) {
        fprintf(stderr, "duty host: %s answered %s\n", step, zelResultName(rc));
    }
    return rc == RC_OK;
}

/* One frame, locked, copied in and unlocked; the lock record is kept in
 * *kept for a case that uses it after. */
static int PlayFrame(LockInfo *kept) {
    LockInfo lock;
    if (!Ok("Lock", stream->Lock(stream, &lock))) {
        return 0;
    }
    if (Breaks("lock-held") && stream->SetPlacement(stream, &(PlacementBlock){0}) != RC_LOCK_STATE) {
        return 0;
    }
    const int ok = Ok("CopyToSurface", stream->CopyToSurface(stream, frame, sizeof frame[0], &whole, &lock, &whole));
    if (kept != NULL) {
        *kept = lock;
    }
    return Ok("Unlock", stream->Unlock(stream)) && ok;
}

static void *MeetTheLock(void *placement) {
    static int32_t rc;
    rc = stream->SetPlacement(stream, placement);
    return &rc;
}

/* A second thread's call meets the lock this one holds, and retries later. */
static int LockOnAnotherThread(const PlacementBlock *placement) {
    LockInfo lock;
    pthread_t thread;
    void *answered = NULL;
    if (!Ok("Lock", stream->Lock(stream, &lock)) ||
        pthread_create(&thread, NULL, MeetTheLock, (void *)placement) != 0 || pthread_join(thread, &answered) != 0) {
        return 0;
    }
    return *(int32_t *)answered == RC_LOCK_STATE && Ok("Unlock", stream->Unlock(stream)) &&
           Ok("SetPlacement", stream->SetPlacement(stream, placement)) && Ok("StartVideo", stream->StartVideo(stream));
}

/* The cases that write or copy through a lock record that is no longer
 * good, or write without one. */
static int Stale(const LockInfo *before, const PlacementBlock *resized) {
    LockInfo lock;
    uint16_t *pixels = (uint16_t *)before->surfaceAddress;
    if (Breaks("unlocked-write")) {
        pixels[3] = 0x1234; /* let through: the surface holds it */
        uint16_t read[HEIGHT][WIDTH];
        return Ok("Lock", stream->Lock(stream, &lock)) &&
               Ok("CopyFromSurface", stream->CopyFromSurface(stream, &lock, &whole, read, sizeof read[0], &whole)) &&
               Ok("Unlock", stream->Unlock(stream)) && read[0][3] == 0x1234;
    }
    if (Breaks("copy-unlocked")) {
        return stream->CopyToSurface(stream, frame, sizeof frame[0], &whole, before, &whole) == RC_LOCK_STATE;
    }
    if (!Ok("SetPlacement", stream->SetPlacement(stream, resized)) || !Ok("StartVideo", stream->StartVideo(stream))) {
        return 0;
    }
    if (Breaks("stale-write")) {
        pixels[3] = 0x1234; /* the memory of the surface the resize replaced */
    }
    if (Breaks("stale-copy")) {
        const int refused =
            Ok("Lock", stream->Lock(stream, &lock)) &&
            stream->CopyToSurface(stream, frame, sizeof frame[0], &whole, before, &whole) == RC_LOCK_STATE;
        return Ok("Unlock", stream->Unlock(stream)) && refused;
    }
    return 1;
}

/* Opens the stream and brings its video to the screen, as the guide says
 * (or not, for the first three duties). */
static int Show(const PlacementBlock *placement) {
    if (Breaks("unplaced") || Breaks("no-key")) {
        return (Breaks("unplaced") || Ok("ShowOverlay", stream->ShowOverlay(stream))) &&
               Ok("StartVideo", stream->StartVideo(stream));
    }
    return Ok("SetPlacement", stream->SetPlacement(stream, placement)) &&
           (Breaks("unstarted") || Ok("StartVideo", stream->StartVideo(stream)));
}

static int Session(void) {
    const ZelRect desktop = HostRect(0, 0, 1024, 768);
    const ZelRect window = HostRect(100, 100, 100 + WIDTH, 100 + HEIGHT);
    const ZelRect moved = HostRect(300, 200, 300 + 2 * WIDTH, 200 + 2 * HEIGHT);
    const PlacementBlock first = HostPlacement(WIDTH, HEIGHT, desktop, window);
    const PlacementBlock second = HostPlacement(WIDTH, HEIGHT, desktop, moved);
    const PlacementBlock resized = HostPlacement(2 * WIDTH, 2 * HEIGHT, desktop, moved);
    const StreamFormat format = HostFormat(PIXEL_FORMAT_RGB_2, first);
    LockInfo kept;
    if (!Ok("OpenStream", driver->OpenStream(driver, &format, &stream)) || !Show(&first) || !PlayFrame(&kept)) {
        return 0;
    }
    zelVdRestoreDesktop(&window);
    if (!Ok("SetPlacement", stream->SetPlacement(stream, &second)) ||
        (!Breaks("restart") && !Ok("StartVideo", stream->StartVideo(stream))) || !PlayFrame(NULL) ||
        !Stale(&kept, &resized)) {
        return 0;
    }
    if (Breaks("other-thread") && !LockOnAnotherThread(&second)) {
        return 0;
    }
    if (Breaks("close-order") && driver->CloseDriver(driver) != RC_STREAMS_OPEN) {
        return 0;
    }
    if (!Ok("StopVideo", stream->StopVideo(stream)) || !Ok("CloseStream", stream->CloseStream(stream))) {
        return 0;
    }
    /* A call through the stream just closed: its memory is freed. */
    return !Breaks("closed-stream") || stream->StartVideo(stream) == RC_BAD_SIZE;
}

int main(int argc, char **argv) {
    int played;
    breaks = argc > 1 ? argv[1] : "keep";
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            frame[y][x] = (uint16_t)(x * 31 / WIDTH << 11 | y * 63 / HEIGHT << 5);
        }
    }
    zelVdUseVirtualClock(0, 1);
    if (!Ok("open driver", zelDriverProc(MSG_OPEN_DRIVER, 0, &driver))) {
        return 1;
    }
    played = Session();
    if (Breaks("left-open")) {
        return played ? 0 : 1;
    }
    if (!Ok("CloseDriver", driver->CloseDriver(driver))) {
        return 1;
    }
    if (!Breaks("key-left")) {
        const ZelRect all = HostRect(0, 0, 1024, 768);
        zelVdRestoreDesktop(&all);
    }
    return played ? 0 : 1;
}

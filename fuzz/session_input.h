// The input of the session fuzz target, shared by the target and the seed
// writer. An input is a run of 32-byte records: the first configures the
// display at reset, each further one is a call, its first byte the operation
// and the rest its arguments in the order they are read. A byte past the end
// of a record or of the input reads as 0, and 0 picks the typical value, so a
// record that is only an operation byte is a typical call.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>

#include "driver_api.h"
#include "virtual_display/calls.h"
#include "virtual_display/control_types.h"

namespace fuzz {

constexpr size_t RECORD = 32;

enum Op : uint8_t {
    OP_OPEN_DRIVER,        // message (MESSAGES), result address null (bit 0)
    OP_CLOSE_DRIVER,       // driver target
    OP_QUERY_STATUS,       // driver target
    OP_NEGOTIATE,          // driver target, request (REQUESTS), nulls (bit 0 input, bit 1 output, bit 2
                           // one record for both), format
    OP_OPEN_STREAM,        // driver target, nulls (bit 0 format, bit 1 result address), format
    OP_DRIVER_UNSUPPORTED, // which (bit 0: the sixth), driver target
    OP_CLOSE_STREAM,       // stream target
    OP_START_VIDEO,        // stream target
    OP_STOP_VIDEO,         // stream target
    OP_SHOW_OVERLAY,       // stream target
    OP_HIDE_OVERLAY,       // stream target
    OP_GET_FORMAT,         // stream target, output null (bit 0)
    OP_SET_FORMAT,         // stream target, format null (bit 0), format
    OP_SET_PLACEMENT,      // stream target, placement null (bit 0), placement
    OP_LOCK,               // stream target, record null (bit 0), a byte the host leaves at offset 10, the copies
                           // keep the record they had (bit 0)
    OP_UNLOCK,             // stream target
    OP_COPY_TO_SURFACE,    // stream target, copy
    OP_COPY_FROM_SURFACE,  // stream target, copy
    OP_STREAM_UNSUPPORTED, // which (bit 0: the entry at 56), stream target
    OP_FAULT,              // function (FAULT_CALLS), nth call's low byte, persistent (bit 0), its high byte:
                           // the nth call is 1 + word % FAULT_REACH; the answer (FAULT_ANSWERS)
    OP_CLEAR_FAULTS,       //
    OP_ALTER_LOCK_RECORD,  // field (LOCK_FIELDS), amount (byte)
    OP_SCRIPT_STATUS,      // count (byte % 5; 0: the engine's model), that many status words (STATUS)
    OP_SET_CLOCK,          // start (CLOCK_STARTS), step (CLOCK_STEPS)
    OP_PAINT_DESKTOP,      // restore the wallpaper (bit 0), through the C control (bit 1), rectangle, red,
                           // green, blue, who fires it (EVENT_REACH)
    OP_SCAN_OUT,           // the screen composed and checked against what should show
    OP_LOSE_SURFACES,      // which (1 + byte % 3: the primary surface, the overlay surfaces, both; byte / 3
                           // % 4: 2 through the C control, 3 through it with kinds it refuses), who fires
                           // it (EVENT_REACH)
    OP_CHANGE_MODE,        // through the C control (bit 0), desktop width and height (DESKTOP_WIDTHS,
                           // DESKTOP_HEIGHTS), depth (MODE_BITS), widest surface (MAX_WIDTHS), overlay
                           // memory (OVERLAY_MEMORY), who fires it (EVENT_REACH)
    OP_BLITTER_BUSY,       // busy (bit 0), through the C control (bit 1), who fires it (EVENT_REACH)
    OP_REBOOT,             // through the C control (bit 0): the display booted again, as the input's first record
                           // says, or through the C control as it is configured now
    OP_CYCLES,             // which live stream, count (1 + byte % 16, or LONG_CYCLES), two surface widths (1 + byte
                           // each): resizes in a row
    OP_COUNT
};

// Targets: which table a call passes first.
enum DriverTarget : uint8_t {
    DRIVER_LIVE,    // the open driver's table (null when none is open)
    DRIVER_NULL,    //
    DRIVER_STREAM,  // a live stream's table: the wrong kind (next byte: which)
    DRIVER_CLOSED,  // a table closed earlier
    DRIVER_COPY,    // a copy of the open table in the host's memory
    DRIVER_FOREIGN, // a block of the host's with size word 32
    DRIVER_ALTERED, // the open table, one word altered for this call (next bytes: which word, byte % 9, then
                    // for the size word an entry of ALTERED_SIZES, for the handle word HANDLE_KINDS, for
                    // the others a raw word)
    DRIVER_TARGETS
};
enum StreamTarget : uint8_t {
    STREAM_LIVE,    // a live stream (next byte: which)
    STREAM_NULL,    //
    STREAM_DRIVER,  // the driver's table: the wrong kind
    STREAM_CLOSED,  // a stream closed earlier (next byte: which)
    STREAM_COPY,    // a copy of a live stream's table (next byte: which)
    STREAM_FOREIGN, // a block of the host's with size word 64
    STREAM_ALTERED, // a live stream, one word altered for this call (next bytes: which, which word, byte
                    // % 16, then for the size word an entry of ALTERED_SIZES, for the others a raw word)
    STREAM_TARGETS
};

// A format, in reading order: pixelFormat (PIXEL_FORMATS), flags (FLAGS),
// keySelect (byte % 3: 0, 1, the next four bytes), colorKey (COLOR_KEYS),
// size (FORMAT_SIZES), placement, formatTag (FORMAT_TAGS), optionSet
// (OPTION_SETS).
//
// A placement: its kind (PLACEMENT_KINDS), then surface width and height
// (1 + byte each), x and y (signed bytes, times 4); for PLACEMENT_ONE_ODD the
// rectangle to replace (byte % 6) and a rectangle; for PLACEMENT_ALL_ODD six
// rectangles.
//
// A rectangle: four coordinates. A coordinate: a selector byte, then for
// selector % 4 = 0 an entry of EDGES, 1 four raw bytes, else a signed 16-bit
// value.
enum PlacementKind : uint8_t {
    PLACEMENT_SOUND,
    PLACEMENT_ONE_ODD,
    PLACEMENT_ALL_ODD,
    PLACEMENT_HUGE,  // sound, on a surface of HUGE_SIDES (two bytes) too large to measure in 32 bits or close to it
    PLACEMENT_FRAME, // sound, a frame of FRAME_SIZES shown at (4x, 4y) scaled by SCALES (next byte)
    PLACEMENT_KINDS
};

// A copy, in reading order: nulls (bit 0 info, 1 surface rectangle, 2
// buffer, 3 buffer rectangle; bit 4 puts the buffer in the surface's own
// memory), the surface rectangle's kind (byte % 3: 0 the whole surface, its
// last YUY2 pair included, 1 a part of it from four bytes, 2 four
// coordinates), the stride's kind (STRIDE_KINDS) and its byte, the buffer
// rectangle (left, top, bottom: bytes; a selector byte % 4 = 3 makes them
// three coordinates instead), and the buffer's offset into the host's memory,
// or the surface's (two bytes).
enum StrideKind : uint8_t {
    STRIDE_ROW,      // the row length plus 2 x byte
    STRIDE_NEGATIVE, // minus that
    STRIDE_ZERO,
    STRIDE_EDGE, // an entry of EDGES
    STRIDE_KINDS
};

constexpr uint32_t MESSAGES[] = {MSG_OPEN_DRIVER, 0, MSG_OPEN_DRIVER - 1, MSG_OPEN_DRIVER + 1, 0xFFFFFFFF};
constexpr uint32_t REQUESTS[] = {REQ_PIXEL_FORMAT | REQ_PLACEMENT,
                                 0,
                                 REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT,
                                 0x30, // bits that mean nothing
                                 REQ_TAG | REQ_FLAGS,
                                 REQ_OPTIONS,
                                 0xFFFFFFFF};
constexpr uint32_t PIXEL_FORMATS[] = {
    PIXEL_FORMAT_RGB_2, PIXEL_FORMAT_RGB_1, PIXEL_FORMAT_YUY2, PIXEL_FORMATS_ALL, 0, 3};
constexpr uint32_t FLAGS[] = {FLAG_SPARE_4,
                              FLAG_OWN_COLOR_KEY,
                              FLAG_MODE_ON,
                              FLAGS_MODE_PAIR,
                              FLAGS_MASK,
                              0x905,
                              FLAGS_LOW_HIGH_PAIR,
                              0x800,
                              FLAG_OWN_COLOR_KEY | FLAG_MODE_ON};
constexpr uint32_t COLOR_KEYS[] = {DEFAULT_COLOR_KEY, 0xFF00, 253, 255, 0, 0xF81F, 256, 0xFFFFFFFF};
constexpr uint32_t FORMAT_TAGS[] = {FORMAT_TAG, 0, FORMAT_TAG - 1, FORMAT_TAG + 1, 0xFFFFFFFF};
constexpr uint32_t OPTION_SETS[] = {OPTION_1, OPTION_2, OPTION_4, OPTIONS_ALL, 0, 3, 8};
constexpr int32_t HUGE_SIDES[] = {65536, 65537, 0x8000, 0x40000000, INT32_MAX};
constexpr uint32_t FORMAT_SIZES[] = {STREAM_FORMAT_SIZE, 0, STREAM_FORMAT_SIZE - 1, STREAM_FORMAT_SIZE + 1, 32, 64};
constexpr int32_t EDGES[] = {
    INT32_MIN, INT32_MIN + 1, -65536, -1,  0,    1,    2,    3,     4,     15,         16,          63,
    64,        352,           641,    644, 1023, 1024, 1025, 65535, 65536, 0x40000000, -0x40000000, INT32_MAX - 1,
    INT32_MAX};

// The display at reset, in reading order; the first entry of each is the
// default display of the tests, on a small desktop. Then the clock's start
// and step (a step of 0 stands for 1 here), the DirectDraw's kind, the
// clock's kind (CLOCKS), a real display (byte % REAL_DISPLAY_SHARE is the
// last) and whether a second thread calls in (SECOND_THREADS).
constexpr uint32_t PRESENT[] = {1, 0, 255};
constexpr uint32_t EXTENTS_A[] = {1024, 0, 1, 640, 1920, 0xFFFFFFFF};
constexpr uint32_t EXTENTS_B[] = {768, 0, 1, 480, 1080, 0xFFFFFFFF};
constexpr uint32_t DISPLAY_BITS[] = {16, 8, 24, 32, 15, 0};
constexpr uint32_t MAX_WIDTHS[] = {1024, 0, 1, 4, 64, 352, 641, 644, 4096};
constexpr uint32_t OVERLAY_MEMORY[] = {4u << 20, 0, 1, 8, 64u << 10, 202752, 1u << 20, 8u << 20};
constexpr uint32_t MODE_WORDS[] = {1, 0, 2, 3, 0xFFFFFFFF, 0xFFFFFFFE};
constexpr uint32_t ANSWER_ESCAPES[] = {1, 0};
constexpr uint32_t PITCH_ALIGNS[] = {64, 0, 1, 2, 3, 4, 256, 4096};
constexpr uint32_t DESKTOP_WIDTHS[] = {64, 0, 1, 2, 63, 160, 256};
constexpr uint32_t DESKTOP_HEIGHTS[] = {48, 0, 1, 2, 47, 120, 192};
constexpr uint32_t CLOCK_STARTS[] = {0, 1000, 0xFFFFFFFFu - 50, 0x80000000u, 0xFFFFFFFFu};
constexpr uint32_t CLOCK_STEPS[] = {1, 2, 7, 50, 199, 200, 201, 1000, 0};
// Which DirectDraw the display is.
enum DirectDrawKind : uint8_t {
    DIRECTDRAW_DEFAULT,    // describes a surface with its address
    DIRECTDRAW_DOCUMENTED, // as documented: the address only under the surface's own lock
    DIRECTDRAW_KINDS
};
// The clock the input starts on: the virtual one as the first record sets
// it, or in one input of eight the real one, on which a status script ends
// in a blank so that every wait ends soon.
enum ClockKind : uint8_t { CLOCK_VIRTUAL, CLOCK_REAL };
// The real time an input may spend on the real clock before it goes on on
// its virtual one: a stop whose polls a fault fails waits its whole bound.
constexpr std::chrono::milliseconds REAL_CLOCK_BUDGET{1000};
constexpr ClockKind CLOCKS[] = {CLOCK_VIRTUAL, CLOCK_VIRTUAL, CLOCK_VIRTUAL, CLOCK_VIRTUAL,
                                CLOCK_VIRTUAL, CLOCK_VIRTUAL, CLOCK_VIRTUAL, CLOCK_REAL};
// The host's memory for pixels: enough for small frames, or on a real
// display for a 1920 x 1080 frame and its stride. A real display is a
// 1920 x 1080 desktop whose overlay is as wide, in one input of
// REAL_DISPLAY_SHARE: each of its screens takes long to compose and check.
constexpr size_t SMALL_MEMORY = size_t{64} << 10;
constexpr size_t FRAME_MEMORY = size_t{5} << 20;
constexpr uint32_t REAL_DISPLAY_SHARE = 64;
constexpr uint32_t REAL_WIDTH = 1920, REAL_HEIGHT = 1080;
// In one input of four a second thread makes calls that need no display
// while the session runs, each taking the library's lock, and fires the
// desktop's events the input hands it.
constexpr bool SECOND_THREADS[] = {false, false, false, true};

// Who fires a desktop's event (a paint, a loss, a mode change, the blitter
// busy or idle): its last byte, 0 for this thread at once; where a second
// thread runs, any other value hands it to that thread, which fires it
// while the library works on the next record's call, after (byte - 1) %
// EVENT_REACH of that call's platform calls, or as the call returns where
// it makes fewer. Where the next record makes no call of the library's
// own, or no second thread runs, the event comes before that record, or
// at once.
constexpr uint32_t EVENT_REACH = 12;

// Real frames: the sizes of PLACEMENT_FRAME, and its scales (numerator,
// denominator) from the frame to the window.
struct Size {
    int32_t width, height;
};
constexpr Size FRAME_SIZES[] = {{352, 288},  {176, 144},   {640, 480},  {720, 576},
                                {1280, 720}, {1920, 1080}, {1919, 1080}};
constexpr Size SCALES[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 3}};

// The depths of a mode change through the C control, which refuses those
// the display has none of; vd::ChangeMode is given only the first four.
constexpr uint32_t MODE_BITS[] = {16, 8, 24, 32, 15, 0};
// Size words a host may leave in a table it passes.
constexpr uint32_t ALTERED_SIZES[] = {0,   DRIVER_TABLE_SIZE, 36, STREAM_TABLE_SIZE - 1, STREAM_TABLE_SIZE + 1,
                                      508, 0xFFFFFFFF};

// The engine's status words a script may hold.
constexpr uint32_t STATUS[] = {0x08, 0x01, 0x09, 0x00, 0xFFFFFFFF, 0xFFFFFFF6};

// What a host may leave in its driver table's handle word.
enum HandleKind : uint8_t {
    HANDLE_GARBAGE,    // a raw word (the next four bytes)
    HANDLE_NULL,       //
    HANDLE_STREAM,     // a live stream's block handle (next byte: which)
    HANDLE_HOST_BLOCK, // a block the host allocated itself
    HANDLE_OLD_DRIVER, // the handle of a driver table closed before
    HANDLE_KINDS
};

// What a host may alter in the lock record it holds.
enum LockField : uint8_t {
    LOCK_RESTORE, // as the last Lock filled it
    LOCK_SIZE,    // the size word: the amount
    LOCK_ADDRESS, // the surface address: plus 2 x amount, signed
    LOCK_PITCH,   // the pitch: plus 2 x amount, signed
    LOCK_FIELDS
};

// The platform functions a fault may be armed on.
constexpr vd::CallId FAULT_CALLS[] = {
    vd::CallId::Any,           vd::CallId::GlobalAlloc,      vd::CallId::GlobalLock,
    vd::CallId::GlobalUnlock,  vd::CallId::GlobalFree,       vd::CallId::CreateDCA,
    vd::CallId::ExtEscape,     vd::CallId::DirectDrawCreate, vd::CallId::SetCooperativeLevel,
    vd::CallId::CreateSurface, vd::CallId::DuplicateSurface, vd::CallId::GetSurfaceDesc,
    vd::CallId::SetColorKey,   vd::CallId::UpdateOverlay,    vd::CallId::Blt,
    vd::CallId::Lock,          vd::CallId::Unlock,           vd::CallId::DeleteDC,
    vd::CallId::IsLost,        vd::CallId::Restore};
// What a fault answers where its call answers an HRESULT: the display's own
// injected failure, or one a real display gives, which tells the library
// what went wrong (a surface lost, a mode left, no video memory, the
// blitter busy). Not DDERR_NOTLOCKED, nor DDERR_SURFACELOST on a fault that
// may strike an Unlock: the Unlock it strikes leaves the surface locked,
// which no display that answers so does.
constexpr HRESULT FAULT_ANSWERS[] = {vd::VDERR_INJECTED, DDERR_SURFACELOST, DDERR_WRONGMODE, vd::DDERR_OUTOFVIDEOMEMORY,
                                     DDERR_WASSTILLDRAWING};
// How far ahead a fault may be armed: anywhere in a session.
constexpr uint32_t FAULT_REACH = 2048;
// The resizes of OP_CYCLES an input may make in all: more than the latest
// released objects the display keeps, within the trace's limit; a count
// byte of LONG_CYCLES asks for them all at once.
constexpr int CYCLES_BUDGET = 1200;
constexpr uint8_t LONG_CYCLES = 0xFF;

template <typename T, size_t N> constexpr size_t Count(const T (&)[N]) { return N; }

// Reads one record; past its end, or the input's, every byte is 0.
class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
    bool Bit() { return (Byte() & 1) != 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) {
            w |= static_cast<uint32_t>(Byte()) << (8 * i);
        }
        return w;
    }
    template <typename T, size_t N> T Pick(const T (&values)[N]) { return values[Byte() % N]; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t next_ = 0;
};

} // namespace fuzz

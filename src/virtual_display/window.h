// A window onto the virtual display's screen, for a person to watch the
// host play: the composed screen, shown again at every present. The window
// itself is a back-end's: SDL2 where the build has it (sdl_window.cpp), and
// otherwise one that never opens (no_window.cpp).
#pragma once

#include <stdint.h>

#include <string>

#include "virtual_display/control.h"
#include "virtual_display/screen.h"

namespace vd {

enum class WindowState : uint32_t {
    None = 0,   // not asked for, could not open, or closed by the host
    Open = 1,   // on the desktop, shown again at every present
    Closed = 2, // closed by its viewer (the close button, Escape or Q)
};

// Opens the window, showing the screen; true when it is open. On failure
// the window stays shut and why says so in one line.
bool OpenWindow(std::string *why = nullptr);
// The host closes it; ZEL_VD_WINDOW_SAVE is written first.
void CloseWindow();
WindowState CurrentWindowState();

// A present: the window shows the screen as composed now, then hears its
// viewer. Answers the state after it; Closed once the viewer has closed it.
WindowState Present();
void SetWindowTitle(const std::string &title);
// The oldest key the viewer pressed (VD_KEY_NONE: none), after hearing the
// window; a back-end keeps each key it hears with KeyPressed.
uint32_t ReadKey();
void KeyPressed(uint32_t key);
// The window full screen or back; false when none is open.
bool SetFullScreen(bool on);

// The display's own presents come from the window's listening to it: after
// a reset, the window opens when the environment asks for it (ZEL_VD_WINDOW)
// the first time, and shows the new desktop, as it does after a change of
// mode, at the desktop's new size; after a platform call, it shows
// the screen again when the call changed what scan-out shows, or gave back
// the surface's own lock (a documented DirectDraw's host is done with its
// frame then).

// The back-end, which keeps no state of the window's besides its own.
namespace backend {
// false, and why, when no window can open here.
bool Open(const std::string &title, std::string &why);
void Close();
// Shows the screen, then takes the viewer's events: false once the viewer
// asked for the window to close.
bool Present();
// Takes the viewer's events without showing the screen again (unless the
// window asks to be drawn): false once the viewer asked for it to close.
bool Hear();
// The desktop changed its size: the window takes the new one.
void Resize();
void SetTitle(const std::string &title);
void SetFullScreen(bool on);
Picture Read();
} // namespace backend

} // namespace vd

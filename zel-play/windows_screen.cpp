// The screen and the window zel-play plays in on Windows. One window, made
// and served on the player's thread: its messages are handled whenever the
// loop presents a frame or asks for a key.
#include "windows_screen.h"

#include <stdio.h>
#include <windows.h>

#include <deque>

#include "escape_responder.h"
#include "host-shared/text.h"
#include "zel_version.h"

namespace play {
namespace {

const char WINDOW_CLASS[] = "zel-play";
const DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;

struct Screen {
    bool responder = false;
    HWND window = nullptr;
    bool closed = false, moved = false, told = false;
    std::deque<uint32_t> keys;
    OverlaySession *session = nullptr;
    ZelRect placed{}; // where the overlay was placed last, on the screen
    bool fullScreen = false;
    RECT before{}; // the window's frame before it filled the screen
} screen;

uint32_t ScreenBits() {
    HDC dc = GetDC(nullptr);
    const int bits = dc != nullptr ? GetDeviceCaps(dc, BITSPIXEL) : 0;
    if (dc != nullptr) {
        ReleaseDC(nullptr, dc);
    }
    return bits > 0 ? static_cast<uint32_t>(bits) : 32u;
}

// The key a key press types, as the loop names it; 0 for none.
uint32_t KeyOf(WPARAM key) {
    switch (key) {
    case VK_SPACE: return ' ';
    case VK_LEFT: return KEY_LEFT;
    case VK_RIGHT: return KEY_RIGHT;
    case VK_UP: return KEY_UP;
    case VK_DOWN: return KEY_DOWN;
    case VK_DIVIDE: return '/';
    case VK_MULTIPLY: return '*';
    default: break;
    }
    if (key >= 'A' && key <= 'Z') {
        return static_cast<uint32_t>(key - 'A' + 'a');
    }
    if (key >= '0' && key <= '9') {
        return static_cast<uint32_t>(key);
    }
    return key >= VK_NUMPAD0 && key <= VK_NUMPAD9 ? static_cast<uint32_t>(key - VK_NUMPAD0 + '0') : 0;
}

// The window is the colour key wherever the overlay shows: the library
// paints the key when it places the overlay, the window again whenever it
// is drawn. Magenta, the library's default key, in every depth.
void PaintKey(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &paint.rcPaint, key);
    DeleteObject(key);
    EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_PAINT: PaintKey(window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOVE:
    case WM_SIZE: screen.moved = true; return 0;
    case WM_CLOSE: screen.closed = true; return 0;
    case WM_KEYDOWN:
        if (w == VK_ESCAPE || w == 'Q') {
            screen.closed = true;
        } else if (const uint32_t key = KeyOf(w); key != 0) {
            screen.keys.push_back(key);
        }
        return 0;
    default: return DefWindowProcA(window, message, w, l);
    }
}

// The window's client area on the screen; empty where there is none.
ZelRect ClientOnScreen() {
    RECT client{};
    POINT origin{0, 0};
    if (screen.window == nullptr || !GetClientRect(screen.window, &client) || !ClientToScreen(screen.window, &origin)) {
        return ZelRect{0, 0, 0, 0};
    }
    return ZelRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

bool SameRect(const ZelRect &a, const ZelRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The overlay placed where the window is now, if it moved there.
void Follow() {
    screen.moved = false;
    const ZelRect client = ClientOnScreen();
    if (screen.session == nullptr || client.right <= client.left || client.bottom <= client.top ||
        SameRect(client, screen.placed)) {
        return;
    }
    std::string why;
    if (screen.session->Move(client, why)) {
        screen.placed = client;
    } else if (!screen.told) {
        screen.told = true; // told once; the next move tries again
        fprintf(stderr, "zel-play: %s\n", why.c_str());
    }
}

void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (screen.moved) {
        Follow();
    }
}

} // namespace

void FitDesktop(uint32_t, uint32_t, DisplayPlan &plan) {
    plan.width = static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN));
    plan.height = static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN));
    plan.bits = ScreenBits();
}

bool BootDisplay(const DisplayPlan &plan, std::string &why) {
    screen.responder = plan.responder;
    if (!plan.responder) {
        return true; // zel's display driver answers, where it is installed
    }
    const int32_t installed = zelResponderInstall(GetModuleHandleA(ZEL_LIBRARY_FILE));
    if (installed != RESPONDER_OK) {
        why = host::Format("cannot be answered: the escape responder refused " ZEL_LIBRARY_FILE " (%ld)",
                           static_cast<long>(installed));
        return false;
    }
    return true;
}

DisplayLimits BootedLimits() {
    DisplayInfo info{};
    if (screen.responder) {
        zelResponderScreenDisplayInfo(&info);
    }
    return DisplayLimits{static_cast<uint32_t>(GetSystemMetrics(SM_CXSCREEN)),
                         static_cast<uint32_t>(GetSystemMetrics(SM_CYSCREEN)), info.maxSurfaceWidth,
                         info.overlayMemory};
}

std::string DescribeDisplay() {
    return host::Format("%dx%d %u-bit screen; %s", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                        ScreenBits(),
                        screen.responder ? "the escape responder answers for the display driver and shows the overlay"
                                         : "zel's display driver answers the escapes");
}

bool OpenScreenWindow(const std::string &title, const ZelRect &window, std::string &why) {
    WNDCLASSA kind{};
    kind.style = CS_HREDRAW | CS_VREDRAW;
    kind.lpfnWndProc = WindowProc;
    kind.hInstance = GetModuleHandleA(nullptr);
    kind.hCursor = LoadCursor(nullptr, IDC_ARROW);
    kind.lpszClassName = WINDOW_CLASS;
    RegisterClassA(&kind);
    // The client area is the overlay's window.
    RECT frame{window.left, window.top, window.right, window.bottom};
    AdjustWindowRect(&frame, WINDOW_STYLE, FALSE);
    screen.window =
        CreateWindowA(WINDOW_CLASS, title.c_str(), WINDOW_STYLE, frame.left, frame.top, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, kind.hInstance, nullptr);
    if (screen.window == nullptr) {
        why = host::Format("the window did not open (error %lu)", static_cast<unsigned long>(GetLastError()));
        return false;
    }
    screen.closed = false;
    screen.placed = window;
    ShowWindow(screen.window, SW_SHOWNORMAL);
    UpdateWindow(screen.window);
    Pump();
    return true;
}

void FollowWindow(OverlaySession &session) {
    screen.session = &session;
    Follow(); // where the system put the window, if not where it was asked
}

void CloseScreenWindow() {
    screen.session = nullptr;
    if (screen.window != nullptr) {
        DestroyWindow(screen.window);
        screen.window = nullptr;
        Pump();
    }
}

void GiveBackDesktop(const ZelRect &) {}

bool WriteScreen(const std::string &, std::string &why) {
    why = "zel-play.exe writes no screen";
    return false;
}

bool ScreenViewer::Present() {
    Pump();
    return !screen.closed;
}

bool ScreenViewer::NextKey(uint32_t &key) {
    Pump();
    key = 0;
    if (!screen.keys.empty()) {
        key = screen.keys.front();
        screen.keys.pop_front();
    }
    return !screen.closed;
}

void ScreenViewer::SetTitle(const std::string &title) {
    if (screen.window != nullptr) {
        SetWindowTextA(screen.window, title.c_str());
    }
}

void ScreenViewer::SetFullScreen(bool on) {
    if (screen.window == nullptr || on == screen.fullScreen) {
        return;
    }
    screen.fullScreen = on;
    if (on) {
        GetWindowRect(screen.window, &screen.before);
        SetWindowLongA(screen.window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(screen.window, HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        SetWindowLongA(screen.window, GWL_STYLE, WINDOW_STYLE | WS_VISIBLE);
        const RECT &b = screen.before;
        SetWindowPos(screen.window, HWND_TOP, b.left, b.top, b.right - b.left, b.bottom - b.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    }
    Pump();
}

} // namespace play

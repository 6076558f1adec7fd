/* Moves another program's window, as its viewer would drag it: the first
 * top-level window of the class named, its client area's top left put at
 * (X, Y) of the screen, its size kept. Exit code 0 once it is moved.
 *   move_window CLASS X Y */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: move_window CLASS X Y\n");
        return 2;
    }
    HWND window = FindWindowA(argv[1], NULL);
    RECT frame;
    POINT client = {0, 0};
    if (window == NULL || !GetWindowRect(window, &frame) || !ClientToScreen(window, &client)) {
        fprintf(stderr, "move_window: no window of the class %s\n", argv[1]);
        return 1;
    }
    const int x = atoi(argv[2]) - (client.x - frame.left), y = atoi(argv[3]) - (client.y - frame.top);
    return SetWindowPos(window, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
}

// The window's back-end where the virtual display is built without SDL2: it
// never opens, so nothing else is ever asked of it.
#include "virtual_display/window.h"

namespace vd {
namespace backend {

bool Open(const std::string &, std::string &why) {
    why = "this virtual display is built without SDL2";
    return false;
}
void Close() {}
bool Present() { return true; }
bool Hear() { return true; }
void Resize() {}
void SetTitle(const std::string &) {}
void SetFullScreen(bool) {}
Picture Read() { return Picture{}; }

} // namespace backend
} // namespace vd

// The leak report's one line.
#include <string>

#include "virtual_display/control_types.h"

namespace vd {

std::string LiveObjects::Describe() const {
    auto count = [](int n, const char *thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); };
    std::string text = count(blocks, "memory block") + " (" + std::to_string(blockBytes) + " bytes), " +
                       count(directDraws, "DirectDraw object") + ", " + count(surfaces, "surface");
    if (refusedFrees > 0) {
        text += "; " + std::to_string(refusedFrees) + " of the blocks kept by a GlobalFree that a fault refused";
    }
    return text;
}

} // namespace vd

// The leak report's one line, in a host's developer's words.
#include <stdio.h>
#include <string.h>

#include <string>

#include "virtual_display/control_types.h"

namespace vd {
namespace {

std::string Count(size_t n, const char *thing) { return std::to_string(n) + " " + thing + (n == 1 ? "" : "s"); }

// "a, b and c".
std::string Joined(const std::vector<std::string> &parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return text;
}

std::string Address(const void *address) {
    char text[24];
    snprintf(text, sizeof text, "%p", address);
    return text;
}

// The tables of one kind: "the driver table (its block of 36 bytes)", "2
// streams (their blocks of 508 bytes, at 0x... and 0x...)".
std::string Tables(const std::vector<HeldBlock> &held, BlockHolds holds, const char *thing) {
    std::vector<std::string> at;
    size_t bytes = 0;
    for (const HeldBlock &block : held) {
        if (block.holds == holds) {
            at.push_back(Address(block.address));
            bytes = block.bytes;
        }
    }
    if (at.empty()) {
        return "";
    }
    const std::string block =
        std::string(at.size() == 1 ? "its block" : "their blocks") + " of " + std::to_string(bytes) + " bytes";
    if (holds == BlockHolds::DriverTable && at.size() == 1) {
        return std::string("the ") + thing + " (" + block + ")";
    }
    return Count(at.size(), thing) + " (" + block + ", at " + Joined(at) + ")";
}

std::string SurfaceText(const HeldSurface &s) {
    if (s.orphan) {
        return "a surface its DirectDraw object took down";
    }
    if (s.primary) {
        return "the primary surface";
    }
    return "an overlay surface of " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           (s.fourCC != 0 ? " YUY2" : " RGB");
}

} // namespace

BlockHolds HeldIn(const uint8_t *bytes, size_t size) {
    uint32_t word = 0;
    if (size >= sizeof word) {
        memcpy(&word, bytes, sizeof word);
    }
    if (size == sizeof(DriverTable) && word == DRIVER_TABLE_SIZE) {
        return BlockHolds::DriverTable;
    }
    return size >= sizeof(StreamTable) && word == STREAM_TABLE_SIZE ? BlockHolds::Stream : BlockHolds::Other;
}

int LiveObjects::Holding(BlockHolds holds) const {
    int n = 0;
    for (const HeldBlock &block : held) {
        n += block.holds == holds ? 1 : 0;
    }
    return n;
}

std::string LiveObjects::Describe() const {
    std::vector<std::string> parts;
    for (const std::string &tables :
         {Tables(held, BlockHolds::DriverTable, "driver table"), Tables(held, BlockHolds::Stream, "stream")}) {
        if (!tables.empty()) {
            parts.push_back(tables);
        }
    }
    size_t otherBytes = 0;
    const int others = Holding(BlockHolds::Other);
    for (const HeldBlock &block : held) {
        otherBytes += block.holds == BlockHolds::Other ? block.bytes : 0;
    }
    if (others > 0) {
        parts.push_back(Count(others, "other memory block") + " (" + std::to_string(otherBytes) + " bytes)");
    }
    if (directDraws > 0) {
        parts.push_back(Count(directDraws, "DirectDraw object"));
    }
    if (surfaces > 0) {
        std::vector<std::string> each;
        for (const HeldSurface &s : surfaceList) {
            each.push_back(SurfaceText(s));
        }
        parts.push_back(Count(surfaces, "surface") + (each.empty() ? "" : " (" + Joined(each) + ")"));
    }
    std::string text = Joined(parts);
    if (refusedFrees > 0) {
        text += std::string(text.empty() ? "" : "; and ") + Count(refusedFrees, "memory block") +
                " whose GlobalFree a fault refused";
    }
    return text;
}

} // namespace vd

// The Y4M reader.
#include "y4m.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "host-shared/text.h"
#include "platform.h"

namespace play {
namespace {

constexpr size_t MAX_LINE = 4096;         // a header line, or a FRAME line
const std::string FRAME_LINE = "FRAME\n"; // a FRAME line without parameters

enum class Line { Read, End, Cut, TooLong, Failed };

// A line up to its '\n' (not kept), after what of it was read already;
// End when the file ends before any byte.
Line ReadLine(FILE *file, std::string &line, const std::string &consumed = "") {
    line = consumed;
    for (;;) {
        const int c = getc(file);
        if (c == EOF) {
            return ferror(file) ? Line::Failed : line.empty() ? Line::End : Line::Cut;
        }
        if (c == '\n') {
            return Line::Read;
        }
        if (line.size() == MAX_LINE) {
            return Line::TooLong;
        }
        line.push_back(static_cast<char>(c));
    }
}

bool ParseNumber(const std::string &text, uint32_t &value) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

bool ParseRatio(const std::string &text, uint32_t &num, uint32_t &den) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && ParseNumber(text.substr(0, colon), num) &&
           ParseNumber(text.substr(colon + 1), den);
}

struct Space {
    const char *name;
    Layout layout;
};
const Space SPACES[] = {{"420", Layout::I420},      {"420jpeg", Layout::I420}, {"420mpeg2", Layout::I420},
                        {"420paldv", Layout::I420}, {"422", Layout::Yuv422p},  {"444", Layout::Yuv444p}};

std::string Frame(uint64_t index) { return "frame " + std::to_string(index + 1); }

} // namespace

bool Y4mReader::Open(FILE *file, std::string &why, const std::string &consumed) {
    file_ = file;
    framesRead_ = 0;
    refusedColourSpace_ = false;
    std::string line;
    const Line read = ReadLine(file, line, consumed);
    headerBytes_ = line + (read == Line::Read ? "\n" : "");
    switch (read) {
    case Line::Read: break;
    case Line::End: why = "it is empty"; return false;
    case Line::TooLong: why = "its Y4M header is longer than " + std::to_string(MAX_LINE) + " bytes"; return false;
    case Line::Failed: why = strerror(errno); return false;
    default:
        why = line.rfind("YUV4MPEG2", 0) == 0 ? "the file ends inside its Y4M header"
                                              : "it is not a Y4M file: it does not begin with YUV4MPEG2";
        return false;
    }
    if (!ParseHeader(line, why)) {
        return false;
    }
    dataStart_ = TellFile(file);
    const Y4mHeader &h = header_;
    const Layout l = h.layout;
    uint64_t bytes = 0;
    for (uint32_t p = 0; p < PlaneCount(l); ++p) {
        offsets_[p] = static_cast<size_t>(bytes);
        bytes += uint64_t{PlaneRowBytes(l, h.width, p)} * PlaneRows(l, h.height, p);
    }
    if (bytes > Y4M_MAX_FRAME_BYTES) {
        why = host::Format("a frame of %ux%u is larger than zel-play reads (%llu MiB a frame)", h.width, h.height,
                           static_cast<unsigned long long>(Y4M_MAX_FRAME_BYTES >> 20));
        return false;
    }
    frameBytes_ = static_cast<size_t>(bytes);
    frame_.clear();
    picture_ = Picture{};
    return true;
}

namespace {

// What a header's parameters said so far.
struct HeaderSeen {
    Y4mHeader h;
    bool width = false, height = false;
};

bool TakeColourSpace(const std::string &value, Y4mHeader &h, std::string &why) {
    const Space *space = nullptr;
    for (const Space &s : SPACES) {
        space = value == s.name ? &s : space;
    }
    if (space == nullptr) {
        why = "its colour space C" + value +
              " is not one zel-play plays: it takes 8-bit 4:2:0 (C420, C420jpeg, C420mpeg2, C420paldv), C422 "
              "and C444";
        return false;
    }
    h.layout = space->layout;
    h.colourSpace = value;
    return true;
}

// One of the header's parameters (a letter and its value); false and why
// when its value is not one the letter takes.
bool TakeParameter(const std::string &token, HeaderSeen &seen, std::string &why) {
    Y4mHeader &h = seen.h;
    const std::string value = token.substr(1);
    auto refuse = [&](const char *what) {
        why = "the Y4M header's " + token + " is not " + what;
        return false;
    };
    switch (token[0]) {
    case 'W':
        seen.width = true;
        return (ParseNumber(value, h.width) && h.width != 0 && h.width <= Y4M_MAX_SIDE) ||
               refuse("a width from 1 to 16384");
    case 'H':
        seen.height = true;
        return (ParseNumber(value, h.height) && h.height != 0 && h.height <= Y4M_MAX_SIDE) ||
               refuse("a height from 1 to 16384");
    case 'F':
        return (ParseRatio(value, h.rateNum, h.rateDen) && (h.rateDen == 0) == (h.rateNum == 0)) ||
               refuse("a frame rate (F30000:1001, say)");
    case 'A':
        if (!ParseRatio(value, h.aspectNum, h.aspectDen) || (h.aspectDen == 0) != (h.aspectNum == 0)) {
            return refuse("a pixel aspect (A1:1, say)");
        }
        if (h.aspectNum == 0) {
            h.aspectNum = h.aspectDen = 1;
        }
        return true;
    case 'I':
        return (value.size() == 1 && strchr("ptbm?", value[0]) != nullptr) ||
               refuse("an interlacing (Ip, It, Ib, Im or I?)");
    case 'C': return TakeColourSpace(value, h, why);
    case 'X':
        if (value == "COLORRANGE=FULL" || value == "COLORRANGE=LIMITED") {
            h.colour.range = value == "COLORRANGE=FULL" ? Range::Full : Range::Limited;
            h.rangeTold = true;
        }
        return true;
    default: return true; // a parameter of a later version: its meaning is unknown here
    }
}

} // namespace

bool Y4mReader::ParseHeader(const std::string &line, std::string &why) {
    if (line.rfind("YUV4MPEG2", 0) != 0 || (line.size() > 9 && line[9] != ' ' && line[9] != '\r')) {
        why = "it is not a Y4M file: it does not begin with YUV4MPEG2";
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        why = "its Y4M header ends in CR LF, as a Windows text file's lines do: a Y4M header ends in LF alone";
        return false;
    }
    HeaderSeen seen;
    for (size_t at = 10; at <= line.size();) {
        size_t end = line.find(' ', at);
        end = end == std::string::npos ? line.size() : end;
        const std::string token = line.substr(at, end - at);
        at = end + 1;
        if (!token.empty() && !TakeParameter(token, seen, why)) {
            refusedColourSpace_ = token[0] == 'C';
            return false;
        }
    }
    if (!seen.width || !seen.height) {
        why = std::string("the Y4M header gives no ") + (seen.width ? "height (H)" : "width (W)");
        return false;
    }
    header_ = seen.h;
    return true;
}

Y4mReader::Read Y4mReader::Next(std::string &why) {
    std::string line;
    switch (ReadLine(file_, line)) {
    case Line::End: return Read::End;
    case Line::Read: break;
    case Line::Failed: why = Frame(framesRead_) + ": " + strerror(errno); return Read::Failed;
    case Line::Cut: why = Frame(framesRead_) + " is cut short inside its FRAME line"; return Read::Failed;
    case Line::TooLong:
        why = Frame(framesRead_) + "'s FRAME line is longer than " + std::to_string(MAX_LINE) + " bytes";
        return Read::Failed;
    }
    if (line.rfind("FRAME", 0) != 0 || (line.size() > 5 && line[5] != ' ' && line != "FRAME\r")) {
        why = Frame(framesRead_) + " does not begin with FRAME";
        return Read::Failed;
    }
    if (line.back() == '\r') {
        why = Frame(framesRead_) + "'s FRAME line ends in CR LF: a Y4M line ends in LF alone";
        return Read::Failed;
    }
    // Read into memory used again frame after frame (3 ms an 8K frame of 50
    // MB from the system's cache). A view of the file's pages would save a
    // millisecond, but a file another program shortens under the view ends
    // the player with SIGBUS, where a read says the file was cut short.
    if (frame_.size() != frameBytes_) {
        frame_.assign(frameBytes_, 0); // asked for at the first frame, so that a header alone costs nothing
        PointPlanesAt(frame_.data());
    }
    const size_t got = fread(frame_.data(), 1, frame_.size(), file_);
    if (got < frame_.size()) {
        why = ferror(file_) ? Frame(framesRead_) + ": " + strerror(errno)
                            : host::Format("%s is cut short: the file ends after %zu of its %zu bytes",
                                           Frame(framesRead_).c_str(), got, frame_.size());
        return Read::Failed;
    }
    ++framesRead_;
    return Read::Frame;
}

void Y4mReader::PointPlanesAt(const uint8_t *frame) {
    const Y4mHeader &h = header_;
    picture_.layout = h.layout;
    picture_.width = h.width;
    picture_.height = h.height;
    picture_.colour = h.colour;
    for (uint32_t p = 0; p < PlaneCount(h.layout); ++p) {
        picture_.plane[p] = frame + offsets_[p];
        picture_.stride[p] = static_cast<int32_t>(PlaneRowBytes(h.layout, h.width, p));
    }
}

uint64_t Y4mReader::FramesInFile() {
    const int64_t at = TellFile(file_);
    if (dataStart_ < 0 || at < 0 || !SeekFile(file_, 0, SEEK_END)) {
        return 0;
    }
    const int64_t end = TellFile(file_);
    SeekFile(file_, at, SEEK_SET);
    return end > dataStart_ ? static_cast<uint64_t>(end - dataStart_) / (frameBytes_ + FRAME_LINE.size()) : 0;
}

bool Y4mReader::Rewind(std::string &why) {
    if (dataStart_ < 0 || !SeekFile(file_, dataStart_, SEEK_SET)) {
        why = "it cannot be read again from its start";
        return false;
    }
    framesRead_ = 0;
    return true;
}

bool Y4mReader::Seek(uint64_t index, std::string &why) {
    if (dataStart_ >= 0) {
        const uint64_t at = static_cast<uint64_t>(dataStart_) + index * (frameBytes_ + FRAME_LINE.size());
        char line[sizeof "FRAME\n" - 1] = {};
        if (at <= static_cast<uint64_t>(INT64_MAX) && SeekFile(file_, static_cast<int64_t>(at), SEEK_SET)) {
            const size_t got = fread(line, 1, sizeof line, file_);
            if (got == 0 || (got == sizeof line && FRAME_LINE.compare(0, got, line, got) == 0)) {
                SeekFile(file_, static_cast<int64_t>(at), SEEK_SET);
                framesRead_ = index;
                return true;
            }
        }
        // FRAME lines of their own lengths: counted from the start.
        if (!Rewind(why)) {
            return false;
        }
    } else if (index < framesRead_) {
        why = "it cannot go back: it is read as it comes";
        return false;
    }
    while (framesRead_ < index) {
        switch (Next(why)) {
        case Read::Frame: break;
        case Read::End: return true;
        case Read::Failed: return false;
        }
    }
    return true;
}

} // namespace play

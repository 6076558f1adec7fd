// zel-explain: why NegotiateFormat answers a host's StreamFormat as it does,
// on a virtual display of the host's choosing. The record comes as a
// hexadecimal dump; the library answers it, and the virtual display says
// which check refused it and why, in numbers (zelVdExplainFormat).
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "driver_api.h"
#include "host-shared/display_options.h"

namespace {

constexpr const char *PROGRAM = "zel-explain";

const char USAGE[] = "usage: zel-explain [options] [FILE]\n"
                     "Says why NegotiateFormat answers a host's StreamFormat as it does: which check\n"
                     "refuses it and why, in numbers, on the virtual display the options describe\n"
                     "(zel " ZEL_VERSION_STRING ").\n"
                     "\n"
                     "FILE, or the standard input without it or for -, holds the record's 436 bytes\n"
                     "in hexadecimal, two digits a byte in the record's order, as xxd -p writes\n"
                     "them; space and line breaks may come between bytes, and # starts a comment\n"
                     "that runs to the end of its line.\n"
                     "\n"
                     "  --words                FILE holds the record's 109 32-bit words instead, in\n"
                     "                         hexadecimal with or without 0x, apart by space or\n"
                     "                         commas, as a host prints them with \"%08X\"\n"
                     "  --request WORD         NegotiateFormat's request word, in decimal or 0x...\n"
                     "                         (0x4F: every choice proposed, REQ_TAG | REQ_FLAGS |\n"
                     "                         REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT)\n"
                     "  --display WxHxD        the desktop: size and depth in bits (1024x768x16)\n"
                     "  --overlay-memory BYTES the display's overlay memory (4194304)\n"
                     "  --widest PIXELS        the widest overlay surface (1024)\n"
                     "  --row-align BYTES      overlay rows start on multiples of this (64)\n"
                     "  --directdraw default|documented\n"
                     "                         the virtual display's DirectDraw (default)\n"
                     "  --no-yuy2              a display whose DirectDraw makes no YUY2 overlay\n"
                     "  -h, --help             this text\n"
                     "Exit status: 0 when NegotiateFormat accepts the record, 1 when it refuses\n"
                     "it, 2 for a mistake in the command line or the dump.\n";

struct Options {
    bool words = false;
    uint32_t request = REQ_TAG | REQ_FLAGS | REQ_OPTIONS | REQ_PIXEL_FORMAT | REQ_PLACEMENT;
    ZelVdConfig display;
};

// A number in decimal, or in hexadecimal after 0x.
bool ParseWord(const std::string &text, uint32_t &value) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        const std::string digits = text.substr(2);
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        value = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 16));
        return true;
    }
    return host::ParseCount(text, value, UINT32_MAX);
}

const host::Rule<Options> OPTION_RULES[] = {
    {"--words", false, host::Flag<Options, &Options::words>},
    {"--request", true,
     [](Options &o, const std::string &value) -> std::string {
         return ParseWord(value, o.request) ? "" : "--request wants a word, in decimal or 0x...";
     }},
    {"--display", true,
     [](Options &o, const std::string &value) {
         return host::DisplayOption(value, o.display.desktopWidth, o.display.desktopHeight, o.display.displayBits);
     }},
    {"--overlay-memory", true,
     [](Options &o, const std::string &value) -> std::string {
         return ParseWord(value, o.display.overlayMemory) ? "" : "--overlay-memory wants a count of bytes";
     }},
    {"--widest", true,
     [](Options &o, const std::string &value) -> std::string {
         return ParseWord(value, o.display.maxSurfaceWidth) ? "" : "--widest wants a count of pixels";
     }},
    {"--row-align", true,
     [](Options &o, const std::string &value) -> std::string {
         return ParseWord(value, o.display.pitchAlign) ? "" : "--row-align wants a count of bytes";
     }},
    {"--directdraw", true,
     [](Options &o, const std::string &value) { return host::DirectDrawOption(value, o.display.directDraw); }},
    {"--no-yuy2", false,
     [](Options &o, const std::string &) -> std::string {
         o.display.noYuy2 = 1;
         return "";
     }},
    {"--help", false,
     [](Options &, const std::string &) -> std::string {
         fputs(USAGE, stdout);
         exit(0);
     }},
};

std::string ReadAll(const char *path) {
    FILE *file = strcmp(path, "-") == 0 ? stdin : fopen(path, "r");
    if (file == nullptr) {
        host::Refuse(PROGRAM, std::string("cannot read ") + path + ": " + strerror(errno));
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    if (file != stdin) {
        fclose(file);
    }
    return text;
}

// The dump's bytes, in the record's order: "" when they make a record, or
// what is wrong with the dump.
std::string ParseDump(std::string text, bool words, std::vector<uint8_t> &bytes) {
    for (size_t hash = text.find('#'); hash != std::string::npos; hash = text.find('#', hash)) {
        text.erase(hash, text.find('\n', hash) - hash);
    }
    bytes.clear();
    if (words) {
        for (char &c : text) {
            c = c == ',' ? ' ' : c;
        }
        size_t at = 0;
        while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
            const size_t end = text.find_first_of(" \t\r\n", at);
            std::string token = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end;
            uint32_t word = 0;
            if (!ParseWord(token.rfind("0x", 0) == 0 ? token : "0x" + token, word)) {
                return "\"" + token + "\" is not a word in hexadecimal";
            }
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
            }
        }
    } else {
        std::string digits;
        for (char c : text) {
            if (isxdigit(static_cast<unsigned char>(c))) {
                digits += c;
            } else if (!isspace(static_cast<unsigned char>(c))) {
                return std::string("'") + c + "' is no hexadecimal digit";
            }
        }
        if (digits.size() % 2 != 0) {
            return "an odd number of hexadecimal digits: two make a byte";
        }
        for (size_t i = 0; i < digits.size(); i += 2) {
            bytes.push_back(static_cast<uint8_t>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
        }
    }
    if (bytes.size() != sizeof(StreamFormat)) {
        return "the dump holds " + std::to_string(bytes.size()) + " bytes; a StreamFormat is " +
               std::to_string(sizeof(StreamFormat));
    }
    return "";
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    zelVdDefaultConfig(&options.display);
    const std::vector<std::string> files = host::ReadOptions(PROGRAM, OPTION_RULES, argc, argv, options);
    if (files.size() > 1) {
        host::Refuse(PROGRAM, "unexpected argument " + files[1]);
    }
    std::vector<uint8_t> bytes;
    const char *path = files.empty() ? "-" : files[0].c_str();
    if (const std::string problem = ParseDump(ReadAll(path), options.words, bytes); !problem.empty()) {
        host::Refuse(PROGRAM, std::string(path) + ": " + problem);
    }
    StreamFormat format;
    memcpy(&format, bytes.data(), sizeof format);

    if (zelVdReset(&options.display) != VD_OK) {
        host::Refuse(PROGRAM, std::string("the virtual display ") + zelVdError());
    }
    DriverTable *driver = nullptr;
    const int32_t opened = zelDriverProc(MSG_OPEN_DRIVER, 0, &driver);
    if (opened != RC_OK) {
        fprintf(stderr, "%s: the driver does not open on this display: %s\n", PROGRAM, zelResultName(opened));
        return 2;
    }
    int32_t result = RC_OK;
    printf("%s\n", zelVdExplainFormat(driver, options.request, &format, &result));
    driver->CloseDriver(driver);
    return result == RC_OK ? 0 : 1;
}

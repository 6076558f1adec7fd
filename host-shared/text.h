// Text of zel's host programs' messages: printf into a string, result codes
// by name, counts of things.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "driver_api.h"

namespace host {

// C99's formats: on Windows, MinGW's own printf (__USE_MINGW_ANSI_STDIO).
#if defined(__MINGW_PRINTF_FORMAT)
#define ZEL_HOST_PRINTF __MINGW_PRINTF_FORMAT
#else
#define ZEL_HOST_PRINTF printf
#endif
std::string Format(const char *format, ...) __attribute__((format(ZEL_HOST_PRINTF, 1, 2)));
inline std::string Format(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// "RC_LOCK_STATE (-18)"; a value that is no result code as the header
// names it ("unknown result -42"), its number given once.
inline std::string CodeText(int32_t rc) {
    const std::string name = zelResultName(rc), number = std::to_string(rc);
    return name.find(number) == std::string::npos ? name + " (" + number + ")" : name;
}

// "1 frame", "2 frames".
inline std::string Count(uint64_t n, const char *thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

} // namespace host

// The command line as zel's host programs read it: options as --name VALUE
// or --name=VALUE, -h for --help, counts and sizes as plain decimals, and a
// path checked for writing before anything is played.
#pragma once

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace host {

struct OptionSpec {
    const char *name; // "--name"
    bool takesValue;
};

// Reads argv: take(name, value) for each option, argument(text) for each
// argument that is not one ("-" is an argument, and so is all after "--").
// A fault calls fault(problem), which does not return.
template <size_t N, typename Take, typename Argument, typename Fault>
void ParseCommandLine(int argc, char **argv, const OptionSpec (&known)[N], Take take, Argument argument, Fault fault) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i], value;
        if (optionsEnd || name == "-" || name.empty() || name[0] != '-') {
            argument(name);
            continue;
        }
        if (name == "--") {
            optionsEnd = true;
            continue;
        }
        if (name == "-h") {
            name = "--help";
        }
        if (name.rfind("--", 0) != 0) {
            fault("unknown option " + name);
        }
        const size_t eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionSpec *option = nullptr;
        for (const OptionSpec &k : known) {
            option = name == k.name ? &k : option;
        }
        if (option == nullptr) {
            fault("unknown option " + name);
        }
        if (!option->takesValue && inlineValue) {
            fault(name + " takes no value");
        }
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                fault(name + " wants a value");
            }
            value = argv[++i];
        }
        take(name, value);
    }
}

// A decimal count up to limit, without a sign.
inline bool ParseCount(const std::string &text, uint32_t &value, unsigned long limit = 1000000) {
    char *end = nullptr;
    errno = 0;
    const unsigned long parsed = strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || text[0] == '-' || text[0] == '+' || errno != 0 || parsed > limit) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

// count counts joined by separator ("WxH", "WxHxD").
inline bool ParseCounts(const std::string &text, char separator, size_t count, std::vector<uint32_t> &values) {
    values.clear();
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i + 1 < count ? text.find(separator, from) : text.size();
        uint32_t value = 0;
        if (at == std::string::npos || !ParseCount(text.substr(from, at - from), value)) {
            return false;
        }
        values.push_back(value);
        from = at + 1;
    }
    return true;
}

// Why a file could not be written at path, or "" when it can: so that a run
// does not play to its end and then fail.
inline std::string CannotWrite(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return "it is a folder";
        }
        return access(path.c_str(), W_OK) == 0 ? "" : strerror(errno);
    }
    if (errno != ENOENT) {
        return strerror(errno);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : strerror(errno);
}

} // namespace host

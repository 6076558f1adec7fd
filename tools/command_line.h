// The command line of zel's programs (the demo and the tools): options by a
// table of each program's own, a value as --name VALUE or --name=VALUE, and
// a mistake told in one line that points to --help.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace cli {

// A mistake on the command line: one line naming it, exit status 2.
[[noreturn]] inline void Refuse(const char *program, const std::string &problem) {
    fprintf(stderr, "%s: %s (see --help)\n", program, problem.c_str());
    exit(2);
}

template <typename Options> struct Rule {
    const char *name;  // "--frames"
    const char *alias; // "-h", or nullptr; a value follows it as the next argument
    bool takesValue;
    // Takes the value into the options: "" or what is wrong with it.
    std::string (*apply)(Options &options, const std::string &value);
};

// Reads the options from argv[1] on, each by its rule, up to "--" (passed
// over) or the first argument that is no option; answers the index of the
// argument after them, argc when there is none.
template <typename Options, size_t N>
int Read(const char *program, const Rule<Options> (&rules)[N], int argc, char **argv, Options &options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--") {
            return i + 1;
        }
        if (name.size() < 2 || name[0] != '-') {
            return i;
        }
        std::string value;
        const size_t eq = name.rfind("--", 0) == 0 ? name.find('=') : std::string::npos;
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const Rule<Options> *rule = nullptr;
        for (const Rule<Options> &candidate : rules) {
            if (name == candidate.name || (candidate.alias != nullptr && name == candidate.alias)) {
                rule = &candidate;
            }
        }
        if (rule == nullptr) {
            Refuse(program, "unknown option " + name);
        }
        if (!rule->takesValue && inlineValue) {
            Refuse(program, name + " takes no value");
        }
        if (rule->takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                Refuse(program, name + " wants a value");
            }
            value = argv[++i];
        }
        if (const std::string problem = rule->apply(options, value); !problem.empty()) {
            Refuse(program, problem);
        }
    }
    return argc;
}

// The rules' commonest work: a flag set, a text kept.
template <typename Options, bool Options::*member> std::string Flag(Options &options, const std::string &) {
    options.*member = true;
    return "";
}
template <typename Options, std::string Options::*member> std::string Text(Options &options, const std::string &value) {
    options.*member = value;
    return "";
}

// A count in decimal digits alone, at most limit.
inline bool ParseCount(const std::string &text, uint32_t &value, uint32_t limit = 1000000) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
    if (parsed > limit) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

// count counts apart by 'x': "WxH", "WxHxD".
inline bool ParseDimensions(const std::string &text, std::vector<uint32_t> &values, size_t count) {
    values.clear();
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t x = i + 1 < count ? text.find('x', from) : text.size();
        uint32_t value = 0;
        if (x == std::string::npos || !ParseCount(text.substr(from, x - from), value)) {
            return false;
        }
        values.push_back(value);
        from = x + 1;
    }
    return true;
}

} // namespace cli

// The command line as zel's host programs and tools read it: options as
// --name VALUE or --name=VALUE, -h for --help, counts and sizes as plain
// decimals, a mistake told in one line that points to --help, and a path
// checked for writing before anything is played.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace host {

// A mistake on the command line: one line that names it, exit status 2.
[[noreturn]] inline void Refuse(const char *program, const std::string &problem) {
    fflush(stdout);
    fprintf(stderr, "%s: %s (see --help)\n", program, problem.c_str());
    exit(2);
}

struct KnownOption {
    const char *name; // "--name"
    bool takesValue;
    const char *alias = nullptr; // "-j": the same option, with its value as the next argument
};

// Reads argv: take(name, value) for each option, argument(text) for each
// argument that is not one ("-" is an argument, and so is all after "--",
// or with argumentsEndOptions all after the first argument, a command's
// own). A fault calls fault(problem), which does not return. Each of known
// has a name, takesValue and an alias, as KnownOption does.
template <typename Known, size_t N, typename Take, typename Argument, typename Fault>
void ParseCommandLine(int argc, char **argv, const Known (&known)[N], Take take, Argument argument, Fault fault,
                      bool argumentsEndOptions = false) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i], value;
        if (optionsEnd || name == "-" || name.empty() || name[0] != '-') {
            argument(name);
            optionsEnd = optionsEnd || argumentsEndOptions;
            continue;
        }
        if (name == "--") {
            optionsEnd = true;
            continue;
        }
        if (name == "-h") {
            name = "--help";
        }
        for (const Known &k : known) {
            name = k.alias != nullptr && name == k.alias ? k.name : name;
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
        const Known *option = nullptr;
        for (const Known &k : known) {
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

#if !defined(_WIN32) // POSIX's files; zel-play.exe writes none
// Why a file could not be written at path, or "" when it can, so that a run
// does not play to its end and then fail: found as the file will be
// written, by opening it for writing (neither emptying a file that is
// there nor waiting on a pipe; a file the check makes goes again). What no
// check sees beforehand, such as the disk filling up during the run, fails
// the write at the end.
inline std::string CannotWrite(const std::string &path) {
    struct stat before;
    const bool existed = lstat(path.c_str(), &before) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return strerror(errno);
    }
    close(fd);
    if (!existed) {
        unlink(path.c_str());
    }
    return "";
}
#endif

// A table of options, each with the work it does: apply takes the value
// into the options and answers "" or what is wrong with it.
template <typename Options> struct Rule {
    const char *name;
    bool takesValue;
    std::string (*apply)(Options &options, const std::string &value);
    const char *alias = nullptr;
};

// The rules' commonest work: a flag set, a text kept.
template <typename Options, bool Options::*member> std::string Flag(Options &options, const std::string &) {
    options.*member = true;
    return "";
}
template <typename Options, std::string Options::*member> std::string Text(Options &options, const std::string &value) {
    options.*member = value;
    return "";
}

// Reads argv by the rules into options and answers the arguments, as
// ParseCommandLine does; a mistake is refused in the program's name.
template <typename Options, size_t N>
std::vector<std::string> ReadOptions(const char *program, const Rule<Options> (&rules)[N], int argc, char **argv,
                                     Options &options, bool argumentsEndOptions = false) {
    std::vector<std::string> arguments;
    ParseCommandLine(
        argc, argv, rules,
        [&](const std::string &name, const std::string &value) {
            for (const Rule<Options> &rule : rules) {
                if (name == rule.name) {
                    if (const std::string problem = rule.apply(options, value); !problem.empty()) {
                        Refuse(program, problem);
                    }
                }
            }
        },
        [&](const std::string &argument) { arguments.push_back(argument); },
        [&](const std::string &problem) { Refuse(program, problem); }, argumentsEndOptions);
    return arguments;
}

} // namespace host

// zel-walk: how a host's own program copes with every failure the platform
// can give. It runs the host once on the virtual display to count its
// platform calls, then once for each call failed (once, and from then on),
// each run with a time limit, and tells for every run how it ended: its
// exit status, the signal that killed it, a hang, or what it left open.
//
// The virtual display does the work, told through the environment at its
// boot (docs/testing-a-host.md): ZEL_VD_FAIL the fault, with the result it
// answers where --answer names one, ZEL_VD_CLOCK=virtual so that every run
// makes the same calls, ZEL_VD_CHECK the host checks, ZEL_VD_HANG the end of
// a run that makes one failed call again and again, ZEL_VD_REPORT the counts
// at exit (ZelVdReport), and for the first run ZEL_VD_TRACE, whose numbered
// lines name the calls. The host is run as given, without a shell.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host-shared/options.h"
#include "host-shared/text.h"
#include "virtual_display.h"

extern char **environ;

namespace {

using host::Count;

constexpr const char *PROGRAM = "zel-walk";

const char USAGE[] = "usage: zel-walk [options] [--] HOST [ARGS...]\n"
                     "Walks a host's own program through every failure of the platform: runs it once\n"
                     "on the virtual display to count the platform calls it makes that can fail, then\n"
                     "once for each of them with that call failed once, and once with it and every\n"
                     "call after it failed, and tells how each run ended.\n"
                     "\n"
                     "  --timeout SECONDS  each run's time limit; a run still going is a hang (10)\n"
                     "  --repeats N        a run whose host makes one failed call N times in a row,\n"
                     "                     nothing else between, is ended at once as a hang (100)\n"
                     "  -j, --jobs N       runs at once (the processors online); -j 1 for a host\n"
                     "                     whose runs share a file\n"
                     "  --each             a row for every run: neighbours of one outcome apart\n"
                     "  --mode once|onward|both\n"
                     "                     the faults: the call alone, the call and every one\n"
                     "                     after it, or both walks (both)\n"
                     "  --answer RESULT    each DirectDraw call failed answers RESULT, by its name\n"
                     "                     in the trace (VDERR_INJECTED): DDERR_SURFACELOST walks\n"
                     "                     the paths a lost surface takes, DDERR_WRONGMODE a change\n"
                     "                     of mode; the other calls fail as they do\n"
                     "  -h, --help         this text\n"
                     "\n"
                     "HOST runs as given, without a shell, its input and output to /dev/null, on\n"
                     "the virtual clock (ZEL_VD_CLOCK=virtual), so that every run makes the same\n"
                     "calls, with the host checks on (ZEL_VD_CHECK=1). The table gives for every\n"
                     "run the call failed first (its number as ZEL_VD_FAIL counts calls, and its\n"
                     "name), the mode and the outcome: \"exit N\"; \"crashed\", by a signal or gone\n"
                     "without exit(), as a sanitizer ends a run; \"hung\", with the call it repeats\n"
                     "or past its time limit; or \"leaked\", with what was left open at exit\n"
                     "(memory blocks a GlobalFree that a fault refused are not counted, nor what\n"
                     "the library keeps of a driver open that failed, which holds no block); and\n"
                     "the host checks each run broke. Neighbouring calls of one outcome share a\n"
                     "row. A run that made fewer calls than its number was \"not reached\". Exit\n"
                     "status: 0 when no run crashed, hung, leaked or broke a check, 1 when one\n"
                     "did, 2 for a mistake of the command line or a host that cannot be walked.\n";

enum class Modes { Once, Onward, Both };

struct Options {
    uint32_t timeout = 10;
    uint32_t repeats = 100;
    uint32_t jobs = 1;
    Modes modes = Modes::Both;
    bool each = false;  // a row for every run
    std::string answer; // the result a failed DirectDraw call answers; "" for the display's own
};

// A result's name, as the host's virtual display reads it in ZEL_VD_FAIL.
std::string AnswerOption(Options &o, const std::string &value) {
    if (value.empty() || value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
                             std::string::npos) {
        return "--answer wants a result's name, as the trace gives it (DDERR_SURFACELOST)";
    }
    const std::string fault = "1=" + value;
    if (zelVdCheckFaults(fault.c_str()) != VD_OK) {
        std::string why = zelVdError();
        const std::string quoted = "\"" + fault + "\": ";
        return "--answer " + value + ": " + (why.rfind(quoted, 0) == 0 ? why.substr(quoted.size()) : why);
    }
    o.answer = value;
    return "";
}

const host::Rule<Options> OPTION_RULES[] = {
    {"--timeout", true,
     [](Options &o, const std::string &value) -> std::string {
         return host::ParseCount(value, o.timeout, 86400) && o.timeout > 0 ? "" : "--timeout wants seconds, 1 or more";
     }},
    {"--repeats", true,
     [](Options &o, const std::string &value) -> std::string {
         return host::ParseCount(value, o.repeats, 1000000) && o.repeats > 1 ? ""
                                                                             : "--repeats wants a count, 2 or more";
     }},
    {"--jobs", true,
     [](Options &o, const std::string &value) -> std::string {
         return host::ParseCount(value, o.jobs, 1024) && o.jobs > 0 ? "" : "--jobs wants a count, 1 or more";
     },
     "-j"},
    {"--mode", true,
     [](Options &o, const std::string &value) -> std::string {
         if (value != "once" && value != "onward" && value != "both") {
             return "--mode is once, onward or both";
         }
         o.modes = value == "once" ? Modes::Once : value == "onward" ? Modes::Onward : Modes::Both;
         return "";
     }},
    {"--answer", true, AnswerOption},
    {"--each", false, host::Flag<Options, &Options::each>},
    {"--help", false,
     [](Options &, const std::string &) -> std::string {
         fputs(USAGE, stdout);
         exit(0);
     }},
};

// What the virtual display reported when a run left (ZEL_VD_REPORT).
struct Report {
    bool read = false;
    ZelVdReport counts{};

    long Leaked() const { return static_cast<long>(counts.blocks) - static_cast<long>(counts.refusedFrees); }
};

Report ReadReport(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    Report report;
    report.read = zelVdReadReport(text.str().c_str(), &report.counts) != 0;
    return report;
}

enum class Ended { Exited, Signalled, Hung };

struct Run {
    uint32_t call = 0; // the call failed first; 0 for the run without a fault
    bool onward = false;
    Ended ended = Ended::Exited;
    int code = 0; // the exit status, or the signal
    double seconds = 0;
    Report report;

    std::string Fault() const { return std::to_string(call) + (onward ? "+" : ""); }
    // The fault as ZEL_VD_FAIL gives it, with the result it answers.
    std::string FaultWith(const std::string &answer) const { return Fault() + (answer.empty() ? "" : "=" + answer); }
    // Killed by a signal, or gone without exit() running the display's
    // report, as a sanitizer leaves after it reports an error.
    bool Crashed() const { return ended == Ended::Signalled || (ended == Ended::Exited && !report.read); }
    // Past its time limit, or ended by the display for making one failed call
    // again and again.
    bool Repeating() const { return ended == Ended::Exited && report.read && report.counts.hungRepeats > 0; }
    bool Hung() const { return ended == Ended::Hung || Repeating(); }
    bool Leaked() const { return ended == Ended::Exited && report.read && !Repeating() && report.Leaked() > 0; }
    bool Broke() const { return ended == Ended::Exited && report.read && report.counts.checks != 0; }
    bool Reached() const { return call == 0 || ended != Ended::Exited || !report.read || report.counts.faults > 0; }
    bool Problem() const { return Crashed() || Hung() || Leaked() || Broke(); }
    // Which problem the command that runs one again shows: the first crash,
    // else hang, else leak, else broken check.
    int Severity() const { return Crashed() ? 4 : Hung() ? 3 : Leaked() ? 2 : Broke() ? 1 : 0; }
};

// "a, b and c".
std::string Joined(const std::vector<std::string> &parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    }
    return text;
}

// What a run left open, as a host's developer knows it.
std::string LeftOpen(const Run &run) {
    const ZelVdReport &r = run.report.counts;
    const long others = run.report.Leaked() - static_cast<long>(r.driverTables) - static_cast<long>(r.streams);
    std::vector<std::string> parts;
    if (r.driverTables > 0) {
        parts.push_back(r.driverTables == 1 ? "the driver table" : Count(r.driverTables, "driver table"));
    }
    if (r.streams > 0) {
        parts.push_back(Count(r.streams, "stream"));
    }
    if (others > 0) {
        parts.push_back(Count(static_cast<uint64_t>(others), "other memory block"));
    }
    if (r.directDraws > 0) {
        parts.push_back(Count(r.directDraws, "DirectDraw object"));
    }
    if (r.surfaces > 0) {
        parts.push_back(Count(r.surfaces, "surface"));
    }
    return Joined(parts);
}

// The checks a run broke: "; broke place, start".
std::string Broken(const Run &run) {
    std::string names;
    for (uint32_t check = 1; check <= VD_CHECKS_ALL; check <<= 1) {
        if ((run.report.counts.checks & check) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(zelVdCheckName(check));
        }
    }
    return names.empty() ? "" : "; broke " + names;
}

std::string Ending(const Run &run, uint32_t timeout) {
    if (run.Repeating()) {
        const std::string call = run.report.counts.hungCall;
        const size_t colon = call.find(": ");
        return "hung: repeats " +
               (colon == std::string::npos ? call : call.substr(0, colon) + ", answered " + call.substr(colon + 2)) +
               ", " + std::to_string(run.report.counts.hungRepeats) + " times in a row";
    }
    if (run.Hung()) {
        return "hung: still running after " + std::to_string(timeout) + " s";
    }
    if (run.ended == Ended::Signalled) {
        const char *name = sigabbrev_np(run.code);
        return std::string("crashed: ") + (name != nullptr ? "SIG" + std::string(name) : std::to_string(run.code)) +
               " (" + strsignal(run.code) + ")";
    }
    const std::string text = "exit " + std::to_string(run.code);
    if (!run.report.read) {
        return "crashed: " + text + " without exit() running the display's report (a sanitizer's end, or _exit)";
    }
    if (!run.Reached()) {
        return text + ", not reached: the run made " + Count(run.report.counts.calls, "call") + " that can fail";
    }
    return run.Leaked() ? "leaked " + LeftOpen(run) + "; " + text : text;
}

std::string Outcome(const Run &run, uint32_t timeout) { return Ending(run, timeout) + Broken(run); }

// The names of the first run's calls by their numbers, from its trace file.
std::map<uint32_t, std::string> CallNames(const std::string &path) {
    std::map<uint32_t, std::string> names;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.size() > 1 && line[0] == '#') {
            const size_t space = line.find(' ');
            const size_t paren = line.find('(', space);
            if (space == std::string::npos || paren == std::string::npos) {
                continue;
            }
            std::string name = line.substr(space + 1, paren - space - 1);
            // An escape by its name too: "ExtEscape ESC_SET_OVERLAY".
            const size_t colon = line.find(':', paren);
            if (name == "ExtEscape" && colon != std::string::npos) {
                name += " " + line.substr(paren + 1, colon - paren - 1);
            }
            names[static_cast<uint32_t>(strtoul(line.c_str() + 1, nullptr, 10))] = name;
        }
    }
    return names;
}

// A word as a shell would take it back, for the line that repeats a run.
std::string Quoted(const std::string &word) {
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "_-./=:,+%@") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

volatile sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

using Clock = std::chrono::steady_clock;

// Runs the host, so many at once, each in a process group of its own that
// its time limit ends.
class Runner {
  public:
    Runner(const Options &options, std::vector<std::string> command, std::string folder)
        : options_(options), command_(std::move(command)), folder_(std::move(folder)) {}

    // Every run to its end; false when the host could not be started.
    bool RunAll(std::vector<Run *> runs, const std::string &progressLabel) {
        size_t next = 0, done = 0;
        std::map<pid_t, Running> running;
        while (done < runs.size()) {
            while (next < runs.size() && running.size() < options_.jobs) {
                Running started{runs[next], Clock::now(), false};
                const pid_t pid = Spawn(*runs[next]);
                if (pid < 0) {
                    KillAll(running);
                    return false;
                }
                running[pid] = started;
                ++next;
            }
            int status = 0;
            const pid_t pid = waitpid(-1, &status, WNOHANG);
            if (pid > 0 && running.count(pid) != 0) {
                Finish(running[pid], status);
                running.erase(pid);
                ++done;
                Progress(progressLabel, done, runs.size());
                continue;
            }
            const Clock::time_point now = Clock::now();
            for (auto &entry : running) {
                if (!entry.second.killed && now - entry.second.start > std::chrono::seconds(options_.timeout)) {
                    kill(-entry.first, SIGKILL);
                    entry.second.killed = true;
                }
            }
            if (interrupted) {
                KillAll(running);
                ClearProgress();
                fprintf(stderr, "%s: interrupted\n", PROGRAM);
                exit(130);
            }
            const timespec pause{0, 2 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        ClearProgress();
        return true;
    }

    std::string TracePath() const { return folder_ + "/first-run.trace"; }

  private:
    struct Running {
        Run *run;
        Clock::time_point start;
        bool killed;
    };

    std::string ReportPath(const Run &run) const { return folder_ + "/run-" + run.Fault() + ".report"; }

    // The environment of a run: the walk's own, with what it tells the
    // virtual display in place of anything the user set for it.
    std::vector<std::string> Environment(const Run &run) const {
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            if (strncmp(*e, "ZEL_VD_", 7) != 0) {
                env.push_back(*e);
            }
        }
        env.push_back("ZEL_VD_CLOCK=virtual");
        env.push_back("ZEL_VD_CHECK=1");
        env.push_back("ZEL_VD_HANG=" + std::to_string(options_.repeats));
        env.push_back("ZEL_VD_REPORT=" + ReportPath(run));
        if (run.call != 0) {
            env.push_back("ZEL_VD_FAIL=" + run.FaultWith(options_.answer));
        } else {
            env.push_back("ZEL_VD_TRACE=" + TracePath());
        }
        return env;
    }

    pid_t Spawn(const Run &run) {
        std::vector<std::string> env = Environment(run);
        std::vector<char *> envp, argv;
        for (std::string &e : env) {
            envp.push_back(&e[0]);
        }
        envp.push_back(nullptr);
        std::vector<std::string> words = command_;
        for (std::string &w : words) {
            argv.push_back(&w[0]);
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            ClearProgress();
            fprintf(stderr, "%s: cannot run %s: %s\n", PROGRAM, command_[0].c_str(), strerror(error));
            return -1;
        }
        return pid;
    }

    void Finish(const Running &r, int status) {
        Run &run = *r.run;
        run.seconds = std::chrono::duration<double>(Clock::now() - r.start).count();
        if (r.killed) {
            run.ended = Ended::Hung;
        } else if (WIFSIGNALED(status)) {
            run.ended = Ended::Signalled;
            run.code = WTERMSIG(status);
        } else {
            run.ended = Ended::Exited;
            run.code = WEXITSTATUS(status);
        }
        const std::string path = ReportPath(run);
        run.report = ReadReport(path);
        remove(path.c_str());
    }

    static void KillAll(std::map<pid_t, Running> &running) {
        for (auto &entry : running) {
            kill(-entry.first, SIGKILL);
            waitpid(entry.first, nullptr, 0);
        }
        running.clear();
    }

    void Progress(const std::string &label, size_t done, size_t total) {
        if (!isatty(STDERR_FILENO) || total < 2) {
            return;
        }
        constexpr size_t WIDTH = 30;
        const size_t filled = done * WIDTH / total;
        fprintf(stderr, "\r%s [%s%s] %zu/%zu %s\033[K", PROGRAM, std::string(filled, '#').c_str(),
                std::string(WIDTH - filled, '.').c_str(), done, total, label.c_str());
        shown_ = true;
    }

    void ClearProgress() {
        if (shown_) {
            fprintf(stderr, "\r\033[K");
            shown_ = false;
        }
    }

    const Options &options_;
    std::vector<std::string> command_;
    std::string folder_;
    bool shown_ = false;
};

std::string TemporaryFolder() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/zel-walk.XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        fprintf(stderr, "%s: cannot make a folder for the runs' reports: %s: %s\n", PROGRAM, pattern.c_str(),
                strerror(errno));
        exit(2);
    }
    return pattern;
}

// The walk's command line: its options, and the host's command after them.
struct Walk {
    Options options;
    std::vector<std::string> command;
    std::string commandText; // as a shell takes it back
};

Walk ReadCommandLine(int argc, char **argv) {
    Walk walk;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    walk.options.jobs = processors > 0 ? static_cast<uint32_t>(processors) : 1;
    // The host's own arguments follow it, options or not.
    walk.command = host::ReadOptions(PROGRAM, OPTION_RULES, argc, argv, walk.options, true);
    if (walk.command.empty()) {
        host::Refuse(PROGRAM, "no host to walk: zel-walk [options] -- HOST [ARGS...]");
    }
    for (const std::string &word : walk.command) {
        walk.commandText += (walk.commandText.empty() ? "" : " ") + Quoted(word);
    }
    return walk;
}

void CatchInterrupts() {
    struct sigaction onInterrupt {};
    onInterrupt.sa_handler = OnInterrupt;
    sigaction(SIGINT, &onInterrupt, nullptr);
    sigaction(SIGTERM, &onInterrupt, nullptr);
}

// Every call of the first run failed in turn, in each mode asked for; a
// host whose runs make more calls than the first one is walked on to where
// a run meets no fault. Empty, with started false, when the host could
// not be started.
std::vector<Run> FailEveryCall(Runner &runner, Modes asked, uint32_t calls, bool &started) {
    std::vector<bool> modes;
    if (asked != Modes::Onward) {
        modes.push_back(false);
    }
    if (asked != Modes::Once) {
        modes.push_back(true);
    }
    std::vector<Run> runs;
    for (uint32_t call = 1; call <= calls; ++call) {
        for (bool onward : modes) {
            runs.push_back(Run{});
            runs.back().call = call;
            runs.back().onward = onward;
        }
    }
    std::vector<Run *> batch;
    for (Run &run : runs) {
        batch.push_back(&run);
    }
    started = runner.RunAll(batch, "runs");
    if (!started) {
        return {};
    }
    for (bool onward : modes) {
        for (uint32_t call = calls + 1;; ++call) {
            Run more;
            more.call = call;
            more.onward = onward;
            if (!runner.RunAll({&more}, "") || !more.Reached()) {
                break;
            }
            runs.push_back(more);
        }
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
        return a.call != b.call ? a.call < b.call : a.onward < b.onward;
    });
    return runs;
}

// A row of the table: the runs of one mode whose calls follow each other
// and whose outcomes are the same.
struct Row {
    uint32_t first = 0, last = 0;
    bool onward = false;
    std::string outcome;
};

// The runs, sorted by call and mode, as rows; each, a row a run.
std::vector<Row> Rows(const std::vector<Run> &runs, uint32_t timeout, bool each) {
    std::vector<Row> rows;
    std::map<bool, size_t> filling; // each mode's last row
    for (const Run &run : runs) {
        const std::string outcome = Outcome(run, timeout);
        const auto at = filling.find(run.onward);
        if (!each && at != filling.end() && rows[at->second].outcome == outcome &&
            rows[at->second].last + 1 == run.call) {
            rows[at->second].last = run.call;
            continue;
        }
        filling[run.onward] = rows.size();
        rows.push_back(Row{run.call, run.call, run.onward, outcome});
    }
    return rows;
}

// "#9 GlobalAlloc", or for several calls "#9-#12 GlobalAlloc and 3 more".
std::string CallsText(const Row &row, const std::map<uint32_t, std::string> &names) {
    const auto name = names.find(row.first);
    std::string text = "#" + std::to_string(row.first);
    if (row.last != row.first) {
        text += "-#" + std::to_string(row.last);
    }
    text += " " + (name != names.end() ? name->second : "?");
    return row.last == row.first ? text : text + " and " + std::to_string(row.last - row.first) + " more";
}

// The table of the runs, their summary and the command that runs the first
// of the worst problems again, under a time limit; the walk's exit status.
int Tell(const std::vector<Run> &runs, const std::map<uint32_t, std::string> &names, const Walk &walk,
         const Run &first) {
    const Options &o = walk.options;
    const std::vector<Row> rows = Rows(runs, o.timeout, o.each);
    size_t width = 4;
    for (const Row &row : rows) {
        width = std::max(width, CallsText(row, names).size());
    }
    printf("\n%-*s  %-6s  %s\n", static_cast<int>(width), "call", "mode", "outcome");
    for (const Row &row : rows) {
        printf("%-*s  %-6s  %s\n", static_cast<int>(width), CallsText(row, names).c_str(),
               row.onward ? "onward" : "once", row.outcome.c_str());
    }
    long crashed = 0, hung = 0, leaked = 0, broke = 0, unreached = 0;
    const Run *firstProblem = nullptr;
    for (const Run &run : runs) {
        crashed += run.Crashed() ? 1 : 0;
        hung += run.Hung() ? 1 : 0;
        leaked += run.Leaked() ? 1 : 0;
        broke += run.Broke() ? 1 : 0;
        unreached += run.Reached() ? 0 : 1;
        if (run.Problem() && (firstProblem == nullptr || run.Severity() > firstProblem->Severity())) {
            firstProblem = &run;
        }
    }
    printf("\n%s: %ld crashed, %ld hung, %ld leaked, %ld broke a check", Count(runs.size(), "run").c_str(), crashed,
           hung, leaked, broke);
    if (unreached > 0) {
        printf(", %ld not reached", unreached);
    }
    printf("\n");
    if (firstProblem == nullptr) {
        return first.Problem() ? 1 : 0;
    }
    printf("to run one again, with its trace: ZEL_VD_FAIL=%s ZEL_VD_CLOCK=virtual ZEL_VD_CHECK=1 ZEL_VD_HANG=%u "
           "ZEL_VD_TRACE=trace.txt ZEL_VD_LEAKS=1 timeout %u %s\n",
           firstProblem->FaultWith(o.answer).c_str(), o.repeats, o.timeout, walk.commandText.c_str());
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    const Walk walk = ReadCommandLine(argc, argv);
    CatchInterrupts();
    const std::string folder = TemporaryFolder();
    Runner runner(walk.options, walk.command, folder);
    auto done = [&](int status) {
        remove(runner.TracePath().c_str());
        rmdir(folder.c_str());
        return status;
    };

    // The first run, without a fault, counts the calls and names them.
    Run first;
    if (!runner.RunAll({&first}, "")) {
        return done(2);
    }
    const std::map<uint32_t, std::string> names = CallNames(runner.TracePath());
    if (first.ended == Ended::Exited && !first.report.read) {
        fprintf(stderr, "%s: %s made no report at exit: is it a host of libzel on the virtual display?\n", PROGRAM,
                walk.command[0].c_str());
        return done(2);
    }
    printf("zel-walk: %s\n", walk.commandText.c_str());
    if (!walk.options.answer.empty()) {
        printf("each DirectDraw call failed answers %s; the other calls fail as they do\n",
               walk.options.answer.c_str());
    }
    printf("without a fault: %s, %s that can fail, %.2f s%s\n", Ending(first, walk.options.timeout).c_str(),
           Count(first.report.counts.calls, "call").c_str(), first.seconds, Broken(first).c_str());
    if (first.Crashed() || first.Hung()) {
        printf("the host does not run to its end without a fault: nothing to walk\n");
        return done(1);
    }
    bool started = false;
    const std::vector<Run> runs = FailEveryCall(runner, walk.options.modes, first.report.counts.calls, started);
    return done(started ? Tell(runs, names, walk, first) : 2);
}

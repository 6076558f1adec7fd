// What the benchmarks that run in rounds share: each round registers every
// case anew, in an order of its own, and runs it, so that a figure is taken
// once a round and the table gives its median over the rounds. Their own
// options taken out of the command line, the rounds, medians, and a
// reporter that shows the context once and keeps each run's figures for
// the table at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace rounds {

// Takes --name or --name=VALUE out of the command line; true when it was there.
inline bool TakeOption(int &argc, char **argv, const std::string &name, std::string &value) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--" + name || arg.rfind("--" + name + "=", 0) == 0) {
            value = arg.size() > name.size() + 2 ? arg.substr(name.size() + 3) : "";
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return true;
        }
    }
    return false;
}

// --rounds=N, at least 1; otherwise when it is not given.
inline int TakeRounds(int &argc, char **argv, int otherwise) {
    std::string value;
    return TakeOption(argc, argv, "rounds", value) ? std::max(1, atoi(value.c_str())) : otherwise;
}

// The rounds' own options (--rounds=N, 9 unless given; --details) and then
// Google Benchmark's taken from the command line, a benchmark's own taken
// before; false when an argument is left that none of them knows. The
// build type and the count of rounds go into the context.
struct Options {
    int rounds = 9;
    bool details = false;
};
inline bool Initialize(int &argc, char **argv, const char *buildType, Options &options) {
    std::string value;
    options.rounds = TakeRounds(argc, argv, options.rounds);
    options.details = TakeOption(argc, argv, "details", value);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::AddCustomContext("zel build type", buildType);
    benchmark::AddCustomContext("rounds", std::to_string(options.rounds));
    return true;
}

inline double Largest(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Two decimals (or the format given), or n/a for nothing measured.
inline std::string Number(double value, const char *format = "%.2f") {
    char text[32];
    snprintf(text, sizeof text, value > 0 ? format : "n/a", value);
    return text;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the rounds: each registers its benchmarks with registerRound(random)
// and runs them into the reporter, saying on the standard error how far
// they are.
template <typename RegisterRound>
void Run(int count, benchmark::BenchmarkReporter &reporter, RegisterRound registerRound) {
    std::mt19937 random(std::random_device{}());
    for (int round = 1; round <= count; ++round) {
        benchmark::ClearRegisteredBenchmarks();
        registerRound(random);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        fprintf(stderr, "round %d of %d done\r", round, count);
    }
    fprintf(stderr, "\n");
}

// Google Benchmark's console, showing the context once and, with details,
// its own line for each run; every run goes to Collect.
class Reporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, as the library's own reporter chooses.
    explicit Reporter(bool details)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), details_(details) {}

    bool ReportContext(const Context &context) override {
        return contextShown_ || (contextShown_ = ConsoleReporter::ReportContext(context));
    }
    void ReportRuns(const std::vector<Run> &runs) override {
        if (details_) {
            ConsoleReporter::ReportRuns(runs);
        }
        for (const Run &run : runs) {
            Collect(run);
        }
    }
    // Per-round output goes nowhere; the table comes after the last round.
    void Finalize() override {}

  protected:
    virtual void Collect(const Run &run) = 0;
    bool details_;

  private:
    bool contextShown_ = false;
};

// Each benchmark's rate a round, by its name, "case/method": its
// bytes_per_second where it counts bytes, else its calls a second of real
// time; and how two methods of a case compare, round by round.
class Rates : public Reporter {
  public:
    struct Result {
        std::vector<double> rates; // one a round
        std::string error;
    };
    struct Ratio {
        double median = 0, best = 0; // and the ratio of the best rounds
        std::vector<double> rounds;
    };

    using Reporter::Reporter;

    const Result &Of(const std::string &name, const std::string &method) { return results_[name + "/" + method]; }
    bool Measured(const std::string &name, const std::string &method) {
        const Result &r = Of(name, method);
        return !r.rates.empty() || !r.error.empty();
    }
    double MedianRate(const std::string &name, const std::string &method) { return Median(Of(name, method).rates); }
    // Milliseconds a call, from the median rate of calls.
    double MedianMs(const std::string &name, const std::string &method) {
        const double rate = MedianRate(name, method);
        return rate > 0 ? 1e3 / rate : 0;
    }

    // How many times as fast a is as b: each round's rates, one after the
    // other in that round.
    Ratio Faster(const std::string &name, const std::string &a, const std::string &b) {
        const Result &ra = Of(name, a), &rb = Of(name, b);
        Ratio r;
        for (size_t i = 0; i < ra.rates.size() && i < rb.rates.size(); ++i) {
            r.rounds.push_back(ra.rates[i] / rb.rates[i]);
        }
        r.median = Median(r.rounds);
        r.best = Largest(rb.rates) > 0 ? Largest(ra.rates) / Largest(rb.rates) : 0;
        return r;
    }
    // "median (best)"
    std::string FasterText(const std::string &name, const std::string &a, const std::string &b) {
        const Ratio r = Faster(name, a, b);
        return Number(r.median) + " (" + Number(r.best) + ")";
    }
    // " /b low-high" over the rounds, for details.
    std::string Spread(const std::string &name, const std::string &a, const std::string &b) {
        const Ratio r = Faster(name, a, b);
        if (r.rounds.empty()) {
            return "";
        }
        const auto [low, high] = std::minmax_element(r.rounds.begin(), r.rounds.end());
        char text[64];
        snprintf(text, sizeof text, " /%s %.2f-%.2f", b.c_str(), *low, *high);
        return text;
    }

  protected:
    void Collect(const Run &run) override {
        Result &r = results_[run.run_name.function_name];
        if (run.error_occurred) {
            r.error = run.error_message;
        } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
            const auto bytes = run.counters.find("bytes_per_second");
            r.rates.push_back(bytes != run.counters.end()
                                  ? static_cast<double>(bytes->second)
                                  : static_cast<double>(run.iterations) / run.real_accumulated_time);
        }
    }

  private:
    std::map<std::string, Result> results_;
};

} // namespace rounds

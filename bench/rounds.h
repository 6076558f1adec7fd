// Benchmarks measured in rounds, for figures that are ratios taken in one
// run: each round runs every case once, a case's methods one after the
// other, so that a ratio of two methods is taken within a round, and a
// table gives the median of the rounds' ratios, with the ratio of the best
// rounds beside it. Machines shared with builds drift from minute to
// minute; methods measured side by side drift together.
#pragma once

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace rounds {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double Largest(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Two decimals, or n/a for nothing measured.
inline std::string Number(double value, const char *format = "%.2f") {
    char text[32];
    snprintf(text, sizeof text, value > 0 ? format : "n/a", value);
    return text;
}

// Collects a rate a round for every benchmark, named "case/method": its
// bytes_per_second where it counts bytes, else its calls a second of real
// time. Google Benchmark's own lines only with details.
class Reporter : public benchmark::ConsoleReporter {
  public:
    struct Result {
        std::vector<double> rates; // one a round
        std::string error;
    };
    struct Ratio {
        double median = 0, best = 0;
        std::vector<double> rounds;
    };

    // Colours only on a terminal, as the library's own reporter chooses.
    explicit Reporter(bool details)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), details_(details) {}

    bool details() const { return details_; }

    bool ReportContext(const Context &context) override {
        return contextShown_ || (contextShown_ = ConsoleReporter::ReportContext(context));
    }

    void ReportRuns(const std::vector<Run> &runs) override {
        if (details_) {
            ConsoleReporter::ReportRuns(runs);
        }
        for (const Run &run : runs) {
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
    }

    // Per-round output goes nowhere; the table comes after the last round.
    void Finalize() override {}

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

    // How many times as fast a is as b, round by round.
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

    // "median (best)" of Faster.
    std::string FasterText(const std::string &name, const std::string &a, const std::string &b) {
        const Ratio r = Faster(name, a, b);
        return Number(r.median) + " (" + Number(r.best) + ")";
    }

    // The spread of a case's rounds, for details.
    std::string Spread(const std::string &name, const std::string &a, const std::string &b) {
        const Ratio r = Faster(name, a, b);
        if (r.rounds.empty()) {
            return "";
        }
        const auto [low, high] = std::minmax_element(r.rounds.begin(), r.rounds.end());
        char text[64];
        snprintf(text, sizeof text, " %s/%s %.2f-%.2f", a.c_str(), b.c_str(), *low, *high);
        return text;
    }

  private:
    bool details_;
    bool contextShown_ = false;
    std::map<std::string, Result> results_;
};

// The run's own options, taken out of the command line before Google
// Benchmark reads the rest: --rounds=N and --details.
struct Options {
    int rounds;
    bool details = false;
};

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

// False when Google Benchmark finds an argument it does not know.
inline bool Initialize(int &argc, char **argv, Options &options) {
    std::string value;
    if (TakeOption(argc, argv, "rounds", value)) {
        options.rounds = std::max(1, atoi(value.c_str()));
    }
    options.details = TakeOption(argc, argv, "details", value);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::AddCustomContext("rounds", std::to_string(options.rounds));
    return true;
}

// Registers and runs the rounds: registerRound registers one round's
// benchmarks, in an order of its choosing drawn from random.
inline void Run(const Options &options, Reporter &reporter,
                const std::function<void(std::mt19937 &random)> &registerRound) {
    std::mt19937 random(std::random_device{}());
    for (int round = 1; round <= options.rounds; ++round) {
        benchmark::ClearRegisteredBenchmarks();
        registerRound(random);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        fprintf(stderr, "round %d of %d done\r", round, options.rounds);
    }
    fprintf(stderr, "\n");
}

} // namespace rounds

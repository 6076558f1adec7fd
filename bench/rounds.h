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

} // namespace rounds

#pragma once

// Measures a product beside its baseline in one benchmark: each round runs the product and then
// the baseline, so both see the same machine (a shared machine's load drifts between benchmarks
// run one after the other). The benchmark's own time is the product's (register it with
// UseManualTime()); the counters give both medians, which a busy machine disturbs less than
// means, and their ratio:
//   product_ms, baseline_ms   median wall time of one run
//   ratio                     product_ms / baseline_ms (the goals are stated on this)
//   pair_ratio                median of each round's product / baseline time, which a machine
//       whose speed drifts between rounds disturbs less
//   product_spread, baseline_spread   slowest run / fastest run, 1 for perfectly steady times
//   product_cpu_ms, baseline_cpu_ms, cpu_ratio   the same for processor time (this process's and
//       its finished children's), which a busy machine hardly disturbs

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::bench {

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The machine's load average over the last minute.
inline double loadAverage() {
    double minute = 0;
    std::ifstream("/proc/loadavg") >> minute;
    return minute;
}

// Processor seconds used so far by this process and by its children that have been waited for.
inline double processorSeconds() {
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return double(own.tv_sec) + double(own.tv_nsec) / 1e9 + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Wall and processor seconds that `work` takes.
struct Cost {
    double wall = 0;
    double processor = 0;
};
inline Cost costOf(const std::function<void()>& work) {
    const double processorStart = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            processorSeconds() - processorStart};
}

class SideBySide {
public:
    // One round; `baseline` returns false when it failed, which skips the benchmark with `failure`.
    bool round(benchmark::State& state, const std::function<void()>& product, const std::function<bool()>& baseline,
               const char* failure = "the baseline failed") {
        const Cost productCost = costOf(product);
        bool baselineRan = true;
        const Cost baselineCost = costOf([&] { baselineRan = baseline(); });
        if (!baselineRan) {
            state.SkipWithError(failure);
            return false;
        }
        record(state, productCost, baselineCost);
        return true;
    }

    // One round measured by the caller, for a product whose time is taken inside it (a host's
    // timing of the plug-in's own call).
    void record(benchmark::State& state, const Cost& product, const Cost& baseline) {
        product_.add(product.wall);
        baseline_.add(baseline.wall);
        productProcessor_.add(product.processor);
        baselineProcessor_.add(baseline.processor);
        state.SetIterationTime(product.wall);
    }

    // The counters above; `prefix` names them apart when one benchmark reports several pairs.
    void report(benchmark::State& state, const std::string& prefix = {}) const {
        if (product_.seconds.empty() || baseline_.seconds.empty()) {
            return;
        }
        state.counters[prefix + "product_ms"] = product_.medianMilliseconds();
        state.counters[prefix + "baseline_ms"] = baseline_.medianMilliseconds();
        state.counters[prefix + "ratio"] = product_.medianMilliseconds() / baseline_.medianMilliseconds();
        Times pairs;
        for (std::size_t i = 0; i < product_.seconds.size(); ++i) {
            pairs.add(baseline_.seconds[i] > 0 ? product_.seconds[i] / baseline_.seconds[i] : 0);
        }
        state.counters[prefix + "pair_ratio"] = pairs.medianMilliseconds() / 1000;
        state.counters[prefix + "product_spread"] = product_.spread();
        state.counters[prefix + "baseline_spread"] = baseline_.spread();
        state.counters[prefix + "product_cpu_ms"] = productProcessor_.medianMilliseconds();
        state.counters[prefix + "baseline_cpu_ms"] = baselineProcessor_.medianMilliseconds();
        state.counters[prefix + "cpu_ratio"] =
            productProcessor_.medianMilliseconds() / baselineProcessor_.medianMilliseconds();
    }

private:
    struct Times {
        std::vector<double> seconds;

        void add(double value) { seconds.push_back(value); }
        double medianMilliseconds() const { return 1000.0 * median(seconds); }
        double spread() const {
            const auto [fastest, slowest] = std::minmax_element(seconds.begin(), seconds.end());
            return *fastest > 0 ? *slowest / *fastest : 0;
        }
    };

    Times product_;
    Times baseline_;
    Times productProcessor_;
    Times baselineProcessor_;
};

}  // namespace vantrel::bench

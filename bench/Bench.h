// The benchmark's frame: figures register themselves by name; each one
// prints "name: value" lines. Timings are medians over repetitions after a
// warm-up, measured with the steady clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Context {
    bool quick = false;
    std::string workDir;  // a private temporary folder
    void Print(const std::string& name, double value) const;
};

using FigureFn = void (*)(Context&);

struct Figure {
    const char* name;
    FigureFn run;
};

std::vector<Figure>& Figures();

struct RegisterFigure {
    RegisterFigure(const char* name, FigureFn run) { Figures().push_back({name, run}); }
};

struct Timing {
    int warmup;
    int iterations;   // per repetition
    int repetitions;  // the median of these is reported
};

inline Timing PointTiming(const Context& ctx) {
    return ctx.quick ? Timing{300, 1000, 11} : Timing{3000, 5000, 31};
}

// Microseconds per call of `op`, the median over the repetitions.
template <class Op>
double MedianMicros(const Timing& t, Op&& op) {
    for (int i = 0; i < t.warmup; ++i) {
        op();
    }
    std::vector<double> per;
    for (int r = 0; r < t.repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < t.iterations; ++i) {
            op();
        }
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        per.push_back(spent.count() / t.iterations);
    }
    std::sort(per.begin(), per.end());
    return per[per.size() / 2];
}

// The same for several ways of doing one thing, call by call in turns: a
// drift of the machine's speed, or another process taking the processor,
// then hits all of them alike, and the median drops the calls it delayed.
inline std::vector<double> InterleavedMedianMicros(const Timing& t,
                                                   const std::vector<std::function<void()>>& ops) {
    for (const auto& op : ops) {
        for (int i = 0; i < t.warmup; ++i) {
            op();
        }
    }
    const int calls = t.iterations * t.repetitions;
    std::vector<std::vector<double>> per(ops.size());
    for (auto& v : per) {
        v.reserve(static_cast<size_t>(calls));
    }
    for (int i = 0; i < calls; ++i) {
        for (size_t k = 0; k < ops.size(); ++k) {
            const auto start = std::chrono::steady_clock::now();
            ops[k]();
            const std::chrono::duration<double, std::micro> spent =
                std::chrono::steady_clock::now() - start;
            per[k].push_back(spent.count());
        }
    }
    std::vector<double> medians;
    for (auto& v : per) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        medians.push_back(v[v.size() / 2]);
    }
    return medians;
}

// Seconds taken by one run of `op`.
template <class Op>
double Seconds(Op&& op) {
    const auto start = std::chrono::steady_clock::now();
    op();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench

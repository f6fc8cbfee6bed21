#pragma once
// The median and spread of repeated runs, as the benchmarks report them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

// Not a number for no runs: a benchmark that measured nothing must not pass for a fast one.
inline double median(std::vector<double> values) {
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double spread(const std::vector<double>& values) {
    if (values.empty()) return 0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

// One figure as the benchmarks print it.
inline void printFigure(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// A renamed figure, also printed under its old name so runs from before the rename compare.
inline void printFigure(const char* name, const char* oldName, double value, const char* unit) {
    printFigure(name, value, unit);
    printFigure(oldName, value, unit);
}

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline long long statusValue(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = field;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
    return 0;
}

// Starts a new peak: the kernel sets the high-water mark back to the current RSS.
inline bool resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

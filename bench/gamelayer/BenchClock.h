#pragma once

// Timing for the ratio benchmarks. The machine may be shared: thread CPU
// time leaves out the time spent waiting for a CPU, and medians of
// interleaved rounds leave out the rounds another load disturbed.

#include <time.h>

#include <algorithm>
#include <vector>

// Milliseconds of CPU time the calling thread has used.
inline double threadMillis() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

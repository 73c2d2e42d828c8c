#pragma once

#include <lang/Mutex.h>
#include <lang/log.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace framework {

// Times in microseconds, counted in fixed memory however long the run: each
// value below 128 has a bucket of its own, and each power of two above is cut
// into 64 buckets, whose middle is within 0.8 % of every value in it.
class TimeHistogram {
public:
    void add(std::int64_t micros);
    std::uint64_t count() const { return m_count; }
    // The nearest-rank percentile (0 < p <= 100); 0 for none.
    double percentile(double p) const;

    static const int STEP_BITS = 6;
    static const int STEPS = 1 << STEP_BITS;
    // Values from 2^40 (12 days of a frame) on count as the largest below.
    static const int TOP_POWER = 40;
    static const int BUCKETS = STEPS + (TOP_POWER - STEP_BITS) * STEPS;

private:
    std::array<std::uint64_t, BUCKETS> m_counts{};
    std::uint64_t m_count = 0;
};

// "1 frame", "2 frames": a count of what (one of it) as the run's messages
// and outputs give it.
std::string counted(long long n, const std::string& what);

// What a run did and what its frames cost: the frames run, the time from the
// start to the first drawn frame, the main thread's CPU time per drawn frame
// (the game, its scripts, physics and the drawing calls; not the GL driver's
// own threads), and what the game reports in log lines of the form
// "Summary KEY: VALUE" (the last value of each key is kept). A game that
// plays again reports "Summary attempt: N" as each attempt starts, and the
// reports before it are dropped: every line speaks of the last attempt.
// Listens to the log for as long as it lives.
class RunSummary : public lang::log::Listener {
public:
    RunSummary();
    ~RunSummary();
    RunSummary(const RunSummary&) = delete;
    RunSummary& operator=(const RunSummary&) = delete;

    // Around each frame's tick; drew tells whether the frame was presented.
    void frameStarted();
    void frameEnded(bool drew);

    // Milliseconds; negative when nothing was drawn.
    double firstFrameMillis() const { return m_firstFrameMillis; }
    const TimeHistogram& frameCpuMicros() const { return m_frameCpuMicros; }
    std::vector<std::pair<std::string, std::string>> reports() const;
    // The reports that came since the last call, in order, each as it came
    // (attempts not dropped): the shell tells the frame of each.
    std::vector<std::pair<std::string, std::string>> takeNewReports();

    // The run never got through its start: the summary says so and nothing
    // else (the log has said why).
    void startFailed() { m_startFailed = true; }
    // A signal ended the run before the last frame it would have played:
    // the summary says where it was cut.
    void cutShort(int signal, long long lastFrame) {
        m_cutBy = signal;
        m_cutBefore = lastFrame;
    }

    // "key: value" lines: the frames, the timings, the game's reports, where
    // a signal cut the run, and the exit status.
    std::string text(long long frames, int exitStatus) const;
    // A summary's text without the timings, which depend on the machine:
    // what two runs of one replay share. A cut run keeps its "cut short:"
    // line, so that it never passes for a whole one.
    static std::string withoutTimings(const std::string& text);

    void onLogEvent(const lang::log::Event& event) override;

private:
    std::int64_t m_startMicros;
    bool m_startFailed = false;
    int m_cutBy = 0;
    long long m_cutBefore = 0;
    std::int64_t m_frameCpuStart = 0;
    double m_firstFrameMillis = -1.;
    TimeHistogram m_frameCpuMicros;
    mutable lang::Mutex m_lock;
    std::vector<std::pair<std::string, std::string>> m_reports;
    std::vector<std::pair<std::string, std::string>> m_newReports;
};

}  // namespace framework

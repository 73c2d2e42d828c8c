#pragma once

#include <lang/Mutex.h>
#include <lang/log.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace framework {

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
    const std::vector<double>& frameCpuMillis() const { return m_frameCpuMillis; }
    std::vector<std::pair<std::string, std::string>> reports() const;

    // The run never got through its start: the summary says so and nothing
    // else (the log has said why).
    void startFailed() { m_startFailed = true; }

    // "key: value" lines, the game's reports after the timings.
    std::string text(long long frames, int exitStatus) const;

    // The nearest-rank percentile (0 < p <= 100) of the values; 0 for none.
    static double percentile(std::vector<double> values, double p);

    void onLogEvent(const lang::log::Event& event) override;

private:
    std::int64_t m_startMicros;
    bool m_startFailed = false;
    std::int64_t m_frameCpuStart = 0;
    double m_firstFrameMillis = -1.;
    std::vector<double> m_frameCpuMillis;
    mutable lang::Mutex m_lock;
    std::vector<std::pair<std::string, std::string>> m_reports;
};

}  // namespace framework

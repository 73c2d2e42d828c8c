/*
 * Gathers a run's summary: the time from construction to the first drawn frame, a histogram of
 * main-thread CPU time per drawn frame, and every "Summary key: value" log message, caught as a
 * log listener. frameStarted and frameEnded bracket each frame and share m_frameCpuStart.
 * onLogEvent and the readers of reports share the lists under m_lock; m_reports keeps the latest
 * value of each key, m_newReports each message until taken. text writes it all as lines, and
 * withoutTimings drops the timing lines so two summaries can be compared.
 */
#include <framework/linux/RunSummary.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace framework {

namespace {

const char PREFIX[] = "Summary ";
const char ATTEMPT[] = "attempt";
// The lines of text's timings begin so.
const char* const TIMINGS[] = {"start to first frame:", "frame CPU "};

// The clock's reading in whole microseconds.
std::int64_t micros(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::string millis(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f ms", value);
    return text;
}

// The lowest value of a bucket and its count of values.
std::pair<std::int64_t, std::int64_t> bucketRange(int index) {
    // Values below STEPS have a bucket each; above, every power of two is split into STEPS buckets
    // of width 1 << power. With STEPS 16 and STEP_BITS 4, index 57 gives power 2 and step 9:
    // values 100 to 103.
    if (index < TimeHistogram::STEPS) return {index, 1};
    const int power = (index - TimeHistogram::STEPS) / TimeHistogram::STEPS;
    const int step = (index - TimeHistogram::STEPS) % TimeHistogram::STEPS;
    return {std::int64_t(TimeHistogram::STEPS + step) << power, std::int64_t(1) << power};
}

}  // namespace

void TimeHistogram::add(std::int64_t micros) {
    // Negative times count as 0 and too large ones land in the top bucket.
    const std::int64_t value =
        std::clamp<std::int64_t>(micros, 0, (std::int64_t(1) << TOP_POWER) - 1);
    int index = int(value);
    if (value >= STEPS) {
        // With STEPS 16 and STEP_BITS 4, 100 has power 6, step (100 >> 2) - 16 = 9, index 16 + 2 *
        // 16 + 9 = 57, the inverse of bucketRange.
        const int power = 63 - __builtin_clzll(std::uint64_t(value));
        const int step = int(value >> (power - STEP_BITS)) - STEPS;
        index = STEPS + (power - STEP_BITS) * STEPS + step;
    }
    ++m_counts[index];
    ++m_count;
}

double TimeHistogram::percentile(double p) const {
    if (m_count == 0) return 0.;
    // Nearest rank: 10 values at p 99 give rank ceil(9.9) = 10; p 0 gives rank 0, raised to the
    // first value.
    const double rank = std::ceil(p * double(m_count) / 100.);
    const std::uint64_t wanted = rank < 1. ? 1 : std::min(m_count, std::uint64_t(rank));
    std::uint64_t seen = 0;
    int index = 0;
    for (; index < BUCKETS - 1; ++index) {
        seen += m_counts[index];
        if (seen >= wanted) break;
    }
    const auto range = bucketRange(index);
    // The middle of the bucket reached: 100 to 103 reads as 101.5.
    return double(range.first) + double(range.second - 1) / 2.;
}

RunSummary::RunSummary() : m_startMicros(micros(CLOCK_MONOTONIC)) {
    // Stays registered for the object's life; the destructor removes it.
    lang::log::addListener(this);
}

RunSummary::~RunSummary() {
    lang::log::removeListener(this);
}

void RunSummary::frameStarted() {
    m_frameCpuStart = micros(CLOCK_THREAD_CPUTIME_ID);
}

void RunSummary::frameEnded(bool drew) {
    // Frames not drawn add no time, and the first drawn frame sets the start time just once.
    if (!drew) return;
    m_frameCpuMicros.add(micros(CLOCK_THREAD_CPUTIME_ID) - m_frameCpuStart);
    if (m_firstFrameMillis < 0.)
        m_firstFrameMillis = double(micros(CLOCK_MONOTONIC) - m_startMicros) / 1000.;
}

std::vector<std::pair<std::string, std::string>> RunSummary::reports() const {
    std::lock_guard<lang::Mutex> lock(m_lock);
    return m_reports;
}

std::vector<std::pair<std::string, std::string>> RunSummary::takeNewReports() {
    std::lock_guard<lang::Mutex> lock(m_lock);
    std::vector<std::pair<std::string, std::string>> taken;
    // Swapping empties the list, so each new report is taken once.
    taken.swap(m_newReports);
    return taken;
}

std::string counted(long long n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string RunSummary::text(long long frames, int exitStatus) const {
    // A failed start reports nothing else.
    if (m_startFailed) return "start: failed\n";
    std::string text = "frames: " + std::to_string(frames) + "\n";
    if (m_firstFrameMillis >= 0.) {
        text += "start to first frame: " + millis(m_firstFrameMillis) + "\n";
        text += "frame CPU median: " + millis(m_frameCpuMicros.percentile(50.) / 1000.) + " (of " +
                counted(m_frameCpuMicros.count(), "drawn frame") + ", main thread)\n";
        text += "frame CPU p99: " + millis(m_frameCpuMicros.percentile(99.) / 1000.) + "\n";
    } else {
        text += "start to first frame: none was drawn\n";
    }
    for (const auto& report : reports()) text += report.first + ": " + report.second + "\n";
    if (m_cutBy)
        text += "cut short: ended by signal " + std::to_string(m_cutBy) + " at frame " +
                std::to_string(frames) + ", before the end at frame " +
                std::to_string(m_cutBefore) + "\n";
    text += "exit status: " + std::to_string(exitStatus) + "\n";
    return text;
}

std::string RunSummary::withoutTimings(const std::string& text) {
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        // A last line without '\n' runs to the end of the text and gets one when kept.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // A line is dropped when it begins with any TIMINGS entry.
        if (std::none_of(std::begin(TIMINGS), std::end(TIMINGS),
                         [&](const char* timing) { return line.rfind(timing, 0) == 0; }))
            kept += line + "\n";
    }
    return kept;
}

void RunSummary::onLogEvent(const lang::log::Event& event) {
    const std::string& message = event.message;
    // "Summary level: 3\n" gives key "level" and value "3"; a message without ": ", or with
    // nothing between the prefix and it, is not a report.
    if (message.compare(0, sizeof(PREFIX) - 1, PREFIX) != 0) return;
    const size_t colon = message.find(": ", sizeof(PREFIX) - 1);
    if (colon == std::string::npos || colon == sizeof(PREFIX) - 1) return;
    std::string key = message.substr(sizeof(PREFIX) - 1, colon - (sizeof(PREFIX) - 1));
    std::string value = message.substr(colon + 2);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    try {
        std::lock_guard<lang::Mutex> lock(m_lock);
        m_newReports.emplace_back(key, value);
        // What was said before a new attempt is of the one before.
        if (key == ATTEMPT) m_reports.clear();
        // A key said again keeps its place and takes the new value.
        for (auto& report : m_reports)
            if (report.first == key) {
                report.second = value;
                return;
            }
        m_reports.emplace_back(std::move(key), std::move(value));
    } catch (...) {
        // A listener must not throw; a report lost to a full memory is no loss.
    }
}

}  // namespace framework

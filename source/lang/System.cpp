/*
 * Reads the wall clock with gettimeofday, as milliseconds or microseconds since the Unix epoch.
 * Setting the system clock can move it backward.
 */
#include <lang/System.h>

#include <sys/time.h>

namespace lang {

int64_t System::currentTimeMillis() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + static_cast<int64_t>(tv.tv_usec) / 1000;
}

int64_t System::currentTimeMicros() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + static_cast<int64_t>(tv.tv_usec);
}

}  // namespace lang

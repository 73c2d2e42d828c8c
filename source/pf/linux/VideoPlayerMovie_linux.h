#pragma once

#include <pf/common/VideoPlayerMovie.h>

#include <string>

namespace pf {

// Whether GStreamer starts and has playbin; says why not once, in the log.
bool gstreamerPlays();

// A movie played by GStreamer's playbin: the picture comes through an appsink
// as RGBA, the sound goes to the element named audioSink (GStreamer's own
// choice when empty). Notices are read from the bus in poll. A movie that
// makes no progress for stallSeconds while it loads or plays (GStreamer can
// wait forever on some broken files) ends with an error.
lang::Ptr<VideoPlayerMovie> newGstreamerMovie(const std::string& url, bool controls,
                                              VideoPlayerMovie::Observer* observer,
                                              const std::string& audioSink = std::string(),
                                              double stallSeconds = 10.0);

}  // namespace pf

#pragma once

#include <string>

namespace pf {

// One video of a playlist.
struct VideoPlayerPlayListItem {
    // The video's location as URL text, or a plain file path.
    std::string path;
    // 2 shows the player's own controls; any other value, none.
    int mode = 0;
};

}  // namespace pf

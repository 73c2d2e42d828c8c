#pragma once

#include <sys/stat.h>

#include <climits>
#include <string>

namespace io {

// What the runtime reads, for its messages and for the largest file it takes
// of that kind. Every file the runtime opens for reading goes through
// openRegularFile: a FIFO, a device, a folder or a link to one is refused at
// once, and so is a file over its kind's cap, before a byte is read. What is
// read of it is counted too (by its stream, or readRegularFile), so a file
// that grows after it opened, or one that tells no size, fails where it
// passes the cap: "{0} {1} is longer than the cap of {2} bytes for its kind:
// it is not read".
struct FileKind {
    // Starts a sentence: "Settings file".
    const char* name;
    long long maxSize;
};

// The caps, all in one place.
// Text the runtime or a person writes: the settings and the pending
// notifications, and effect and GLSL sources.
inline constexpr FileKind SETTINGS_FILE{"Settings file", 1 << 20};
inline constexpr FileKind NOTIFICATIONS_FILE{"Notifications file", 1 << 20};
inline constexpr FileKind EFFECT_FILE{"Effect file", 1 << 20};
inline constexpr FileKind GLSL_FILE{"GLSL file", 1 << 20};
// Lua scripts, tables, levels and saves, as the data reader takes them, and
// the shell's replays.
inline constexpr FileKind DATA_FILE{"Data file", 16 << 20};
inline constexpr FileKind REPLAY_FILE{"Replay file", 16 << 20};
inline constexpr FileKind KEY_FILE{"Key file", 64 << 10};
// Images, sounds and the resource files: what the streams' int counts can
// address; their readers keep budgets of their own for what they decode.
inline constexpr FileKind RESOURCE_FILE{"File", INT_MAX};

// The kind of a file of the bundle or the app-data folder by its extension:
// ".json" settings, ".fx" and ".fxh" effects, ".vsh", ".fsh" and ".glsl"
// GLSL, ".lua" data; anything else a resource.
const FileKind& fileKindOf(const std::string& name);

// Opens a file for reading under the rule above (without waiting, so that a
// FIFO cannot hold the open) and returns its descriptor, in blocking mode
// again, with what fstat says of it in info. Throws io::IOException naming
// the file: "Failed to open {0} with errno {1}" when it cannot be opened,
// else the rule it breaks.
int openRegularFile(const std::string& path, const FileKind& kind, struct stat* info);

// The whole of a file opened as above.
std::string readRegularFile(const std::string& path, const FileKind& kind,
                            struct stat* info = nullptr);

}  // namespace io

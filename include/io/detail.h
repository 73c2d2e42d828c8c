#pragma once

#include <cstddef>
#include <string>

namespace io {
namespace detail {

// The roots of the bundle and app-data streams; both "." until the frame sets
// them at launch, before the first stream opens.
std::string bundlePath();
std::string appdataPath();
void setBundlePath(const std::string& path);
void setAppdataPath(const std::string& path);

// A folder of the user's by the XDG base directory rules: $variable when it
// is an absolute path, else $HOME/underHome when $HOME is one (such as
// "XDG_DATA_HOME" and ".local/share"); "" when neither is.
std::string userFolder(const char* variable, const std::string& underHome);

// True when a name relative to a root climbs above it: walking its segments
// as the system resolves them, a ".." finds nothing left to take away.
bool climbsOut(const std::string& name);

// The path of a name under a root (any form: "", ".", relative, absolute),
// the one check of every stream and write that a name from data or a script
// can reach. Slashes and backslashes both separate, empty and "." segments
// drop out, so a leading slash (or two) is ignored. Throws io::IOException
// "Invalid file name {0}: it leads outside the folder {1}" when the resolved
// path would not lie inside the root.
std::string rootPath(const std::string& root, const std::string& name);

// Writes a whole file at path, as what stands there asks:
// - a regular file, or a name where nothing is yet, is replaced whole or not
//   at all (a temporary of its own beside it, written, flushed, synced and
//   renamed over it); a symbolic link leads to the file replaced, and stays;
// - a regular file with more than one name (hard links), or one whose
//   replace the system refuses though the file may be written (a folder the
//   user may not write, a sticky folder and another owner, a file mounted on
//   its own), is written in place, so each name and the owner stay;
// - a character device or a FIFO is opened and written as it is (a FIFO
//   that no process reads is given a few seconds for a reader to come);
// - the process's own standard output or error (/dev/stdout, say) is
//   written through it, after what the process wrote there before; "-"
//   names the standard output, as /dev/stdout does ("./-" is a file);
// - a file this process may not write (also an immutable or append-only
//   one), a folder, a block device, a socket, or a file of the kernel (one
//   that leads to procfs, sysfs, cgroup and the like, or a new name in such
//   a folder) is refused: "{0} cannot be written: {1}", with the reason.
// Throws io::IOException, with the system's words for what failed, when any
// step fails; a replaced file then stays as it was. A file written in place
// takes the room of its new bytes before the first of them, so a full disk
// leaves it as it was too ("...: the previous file stays"); a write that
// fails after that says "...: the file was left partly written". Either way
// the room taken past the file's end is given back.
void replaceFile(const std::string& path, const void* data, size_t n);

// Why replaceFile could not write at path, as far as can be told before
// (also that the folder of a new file exists and may be written), or ""
// when nothing stands against it.
std::string outputProblem(const std::string& path);

// Whether replaceFile writes path through the process's standard output.
bool isStandardOutput(const std::string& path);

// Whether replaceFile would write a and b to one file, so that one would
// take the other's place: the same file by any of its names or links, the
// same new name however it is spelt, or the standard output twice. Other
// character devices take each output in its turn (/dev/null), and paths
// that replaceFile refuses lead nowhere.
bool sameOutput(const std::string& a, const std::string& b);

// Whether replaceFile at output would take the place of the file that a run
// reads at input, as sameOutput tells for two outputs; a name where nothing
// stands yet is the file that will be made there. The process's standard
// output and the other devices replace no file.
bool writesOver(const std::string& output, const std::string& input);

// Whether replaceFile at output would write a file of folder or of a folder
// below it: one there by its name or through a link, one with another name
// there (a hard link, or a symbolic link there to it), or a new one; folder
// need not stand yet. The process's standard output and the other devices
// write no file there.
bool writesInto(const std::string& output, const std::string& folder);

// Ends the waits of replaceFile for a reader that have begun (a FIFO that no
// process opened, a pipe without room), as the program is asked to end: each
// throws, saying what was written. Stores to an atomic only, so a signal
// handler may call it.
void stopWaiting();

// Moves a file that does not read out of the way of the next save, under its
// name plus ".unreadable-<UTC time>" (and "-2", "-3", ... when that is taken),
// and logs where it went as "The unreadable {what} {path} is kept as {new
// path}". False, with an ERROR, when it cannot be moved.
bool keepAside(const std::string& path, const std::string& what);

// How many saves have failed in this process: those of the app-data streams
// and replaced files, and those noted by their callers. The shell tells by it
// whether the final save went through.
unsigned failedSaves();
void noteFailedSave();

}  // namespace detail
}  // namespace io

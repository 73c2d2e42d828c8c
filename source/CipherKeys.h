#pragma once

#include <string>
#include <vector>

namespace io {
class InputStream;
}

// The keys of the data cipher, which are settings, not code. They come from a
// key file of this form (the packer's keygen writes one):
//
//     # Lines starting with '#' and blank lines are ignored.
//     bundle=<64 hexadecimal digits>
//     save=<64 hexadecimal digits>
//     analytics=<the application's analytics key>     (optional)
//
// The bundle key deciphers the Lua files of the bundle and must be the one the
// data was packed with; the save key enciphers the save files and must stay
// the same from version to version so that existing saves load. Each key is
// exactly 32 bytes: a shorter or longer one is refused, never padded. No
// message names a key's value, and the keys never reach the scripts.
struct CipherKeys {
    enum { KEY_SIZE = 32 };

    std::vector<unsigned char> bundle;
    std::vector<unsigned char> save;
    std::string analytics;
    // The file the save key came from, for the messages about saves.
    std::string saveFile;
    // The save key of the build tree's key file, which enciphered the saves
    // before the save key became the user's: tried next when a save does not
    // read with the save key. Empty when the save key is the key file's own.
    std::vector<unsigned char> buildTreeSave;
    std::string buildTreeFile;

    // Throws lang::Exception naming the file, the line and the problem. With
    // saveOnly the text holds the save key alone (a user's key file).
    static CipherKeys parse(const std::string& text, const std::string& fileName,
                            bool saveOnly = false);
    // Reads the whole stream and parses it under the stream's name.
    static CipherKeys read(io::InputStream& in);
    // Reads the key file at path. Only a regular file is read: a FIFO or a
    // device would hold the start for ever. A file that other users can read
    // is read with a warning through the log. Throws lang::Exception naming
    // the file and the problem.
    static CipherKeys readFile(const std::string& path, bool saveOnly = false);
    // The key file's text.
    std::string toText() const;

    // The user's own key file, which holds the save key of every build of
    // the game that the user runs, so that a new build tree reads the saves
    // of the last: <config>/<game>/keys.txt, <config> being $XDG_CONFIG_HOME
    // when it is an absolute path, else ~/.config. Throws lang::Exception
    // when neither is known.
    static std::string userKeyFile(const std::string& game);
    // The save key of the user's key file at path. The first call makes the
    // file with a new random key, readable by its owner only, in folders
    // made private to the user, and sets made; an existing file is never
    // replaced. Throws lang::Exception naming the file and the problem.
    static std::vector<unsigned char> userSaveKey(const std::string& path, bool* made = nullptr);
    // The step that puts a new key file in place, as link(2) does: where the
    // file system refuses links, the file is made in place exclusively.
    // Tests put a refusing one here.
    static int (*linkFile)(const char* from, const char* to);
    // The step that puts the new key file on the disk, and then every name
    // made for it (its own in its folder, and those of the folders made for
    // it), as fsync(2) does. Tests watch it here.
    static int (*syncFile)(int fd);

    // The second key tried on a save file: the bundle key with each of its
    // first n bytes combined by exclusive or with the byte at the same place
    // of the device identifier text, n being the smaller of 32 and the text's
    // length; the bytes after the n-th are zero.
    static std::vector<unsigned char> deviceKey(const std::vector<unsigned char>& bundleKey,
                                                const std::string& deviceId);
};

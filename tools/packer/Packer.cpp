/*
 * Builds and reads the game's enciphered Lua data files and runs the packer's command line.
 * Packer::main parses the arguments into Arguments, then run reads the key file and picks the
 * command. pack reads each input within the text limit and compiles it with luaSourceProblem. It
 * then collects the inputs as 7z entries in memory through libarchive callbacks, enciphers the
 * archive and writes it with writeFile. unpack and open decipher to a file or standard output,
 * seal enciphers raw bytes, and keygen writes fresh random keys to a new file. Errors travel as
 * exceptions up to main, which turns them into exit status 1, while a bad command line gives 2.
 */
#include "Packer.h"

#include "BundleLuaFile.h"
#include "LuaSourceCheck.h"
#include "encrypt.h"
#include "uniqueid.h"

#include <io/ByteArrayInputStream.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lua/LuaDataReader.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

// Appends each block libarchive hands over to the std::vector given as client data in
// archive_write_open, and reports the whole length as taken, so libarchive never sees a short
// write.
int appendBytes(archive*, void* data, const void* buffer, size_t length) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(data);
    const auto* begin = static_cast<const unsigned char*>(buffer);
    bytes->insert(bytes->end(), begin, begin + length);
    return static_cast<int>(length);
}

// The write callback libarchive calls; it differs from appendBytes only in its return type.
la_ssize_t writeCallback(archive* a, void* data, const void* buffer, size_t length) {
    return appendBytes(a, data, buffer, length);
}

// Throws with libarchive's last error for this archive, or "unknown error" when it has none; what
// names the failing step, such as "open" or "data".
[[noreturn]] void archiveFailure(archive* a, const char* what) {
    const std::string reason = archive_error_string(a) ? archive_error_string(a) : "unknown error";
    throw lang::Exception(lang::Format("Cannot make the 7z archive ({0}): {1}", what, reason));
}

// The C library's message for an errno value, used in writeFile's messages.
std::string errorText(int error) {
    return std::strerror(error);
}

}  // namespace

// Builds the whole archive in memory. writer frees the libarchive handle on every path, also when
// archiveFailure throws. Each entry is a regular file with mode 0644 whose size is set before its
// data, and an empty text writes a header only.
std::vector<unsigned char> Packer::makeArchive(const std::vector<Entry>& entries) {
    std::vector<unsigned char> bytes;
    std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
    archive* a = writer.get();
    if (archive_write_set_format_7zip(a) != ARCHIVE_OK) archiveFailure(a, "format");
    if (archive_write_set_format_option(a, "7zip", "compression", "lzma2") != ARCHIVE_OK)
        archiveFailure(a, "compression");
    // The callbacks take the whole output, unblocked.
    archive_write_set_bytes_per_block(a, 0);
    // bytes is the client data, so every block libarchive emits lands in it through writeCallback;
    // no open or close callback is needed.
    if (archive_write_open(a, &bytes, nullptr, writeCallback, nullptr) != ARCHIVE_OK)
        archiveFailure(a, "open");
    for (const Entry& e : entries) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.text.size()));
        if (archive_write_header(a, entry.get()) != ARCHIVE_OK) archiveFailure(a, "entry");
        // All of the text must go in one call; a count other than its full size is treated as
        // failure.
        if (!e.text.empty() && archive_write_data(a, e.text.data(), e.text.size()) !=
                                   static_cast<la_ssize_t>(e.text.size()))
            archiveFailure(a, "data");
    }
    // Close finishes the archive, so bytes holds a complete archive only after it succeeds.
    if (archive_write_close(a) != ARCHIVE_OK) archiveFailure(a, "close");
    return bytes;
}

// Archive first, then cipher, so deciphering the result gives back a 7z archive.
std::vector<unsigned char> Packer::pack(const std::vector<Entry>& entries,
                                        const std::vector<unsigned char>& key) {
    return seal(makeArchive(entries), key);
}

// Deciphers with the game's BundleLuaFile code and takes its first entry; the text is built from
// the entry's bytes, entry->size() of them.
std::string Packer::unpack(const std::vector<unsigned char>& file,
                           const std::vector<unsigned char>& key, const std::string& name) {
    lang::Ptr<io::ZipEntryInputStream> entry =
        BundleLuaFile::firstEntry(BundleLuaFile::decipher(file, key, name), name);
    const uint8_t* data = entry->data();
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(entry->size()));
}

// Enciphers the bytes with no archive around them; a false from encrypt becomes an exception that
// names the byte count.
std::vector<unsigned char> Packer::seal(const std::vector<unsigned char>& bytes,
                                        const std::vector<unsigned char>& key) {
    std::vector<unsigned char> out;
    if (!encrypt(key, bytes, out))
        throw lang::Exception(lang::Format("The cipher failed on {0} bytes", bytes.size()));
    return out;
}

// The reverse of seal: a false from decrypt becomes an exception that names the input.
std::vector<unsigned char> Packer::open(const std::vector<unsigned char>& bytes,
                                        const std::vector<unsigned char>& key,
                                        const std::string& name) {
    std::vector<unsigned char> out;
    if (!decrypt(key, bytes, out))
        throw lang::Exception(
            lang::Format("Cannot decipher {0}: wrong key, or the file is damaged", name));
    return out;
}

// Fills both keys with KEY_SIZE bytes from OpenSSL's RAND_bytes, which returns 1 on success; any
// other result throws, so keys are returned only when both were filled.
CipherKeys Packer::newKeys() {
    CipherKeys keys;
    keys.bundle.resize(CipherKeys::KEY_SIZE);
    keys.save.resize(CipherKeys::KEY_SIZE);
    if (RAND_bytes(keys.bundle.data(), CipherKeys::KEY_SIZE) != 1 ||
        RAND_bytes(keys.save.data(), CipherKeys::KEY_SIZE) != 1)
        throw lang::Exception(lang::Format("The system gave no random bytes for the keys"));
    return keys;
}

// The packed limit is the largest file BundleLuaFile reads, and the text limit is the Lua data
// reader's default text size.
const Packer::Limits Packer::GAME_LIMITS = {BundleLuaFile::MAX_FILE_SIZE,
                                            lua::LuaDataReader::DEFAULT_LIMITS.maxTextSize};

std::vector<unsigned char> Packer::readFile(const std::string& path, size_t maxSize,
                                            const std::string& what) {
    // Read to the end without asking for the length first: a pipe or a
    // process substitution has none. The runtime's streams take regular
    // files only, so the tool reads through the system itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is saved at once, before building the message can change it.
    if (fd < 0) {
        const int error = errno;
        throw io::IOException(
            lang::Format("Failed to open {0} with errno {1}", path, io::errnoText(error)));
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        // A read interrupted by a signal is retried.
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 is end of file and returns what was read; a negative count throws with the
        // errno saved before close could change it.
        if (count <= 0) {
            const int error = errno;
            ::close(fd);
            if (count < 0)
                throw io::IOException(
                    lang::Format("Failed to read {0} with errno {1}", path, io::errnoText(error)));
            return bytes;
        }
        // bytes.size() never passes maxSize here, so the subtraction cannot wrap. With maxSize
        // 100, after 60 bytes a further read of 60 passes the 40 left and throws. A file of
        // exactly 100 bytes is accepted, since the check comes before the insert.
        if (static_cast<size_t>(count) > maxSize - bytes.size()) {
            ::close(fd);
            throw io::IOException(
                lang::Format("{0} is longer than {1} bytes, the most the game reads of {2}", path,
                             std::to_string(maxSize), what));
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

void Packer::writeFile(const std::string& path, const std::vector<unsigned char>& bytes,
                       bool exclusive) {
    // An exclusive file is made in place, so that an existing one is never
    // replaced; any other goes through a temporary file.
    const std::string target = exclusive ? path : path + ".tmp";
    // O_EXCL makes open fail with EEXIST when the path exists, which the message below names;
    // otherwise O_TRUNC empties a temporary already at path.tmp.
    const int flags = O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
    // Mode 0600 for an exclusive file such as a key file and 0644 otherwise; the process umask can
    // narrow both.
    const int fd = ::open(target.c_str(), flags, exclusive ? 0600 : 0644);
    if (fd < 0) {
        const int error = errno;
        throw io::IOException(lang::Format(
            error == EEXIST ? "{0} exists already: it is not replaced" : "Cannot write {0}: {1}",
            path, errorText(error)));
    }
    size_t done = 0;
    int error = 0;
    // Loops because write may take fewer bytes than asked: EINTR retries, and a zero return, which
    // makes no progress, is taken as EIO.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed to disk before the rename makes the name point at it.
    if (!error && ::fsync(fd) != 0) error = errno;
    // close is always called, but its error counts only when none was recorded earlier, so the
    // first failure is the one reported.
    if (::close(fd) != 0 && !error) error = errno;
    // rename swaps the new file in under path in one step; an exclusive file already sits at path
    // and needs no rename.
    if (!error && !exclusive && std::rename(target.c_str(), path.c_str()) != 0) error = errno;
    // On any failure the file this call made is removed. That is the temporary, or with exclusive
    // the new file at path, which O_EXCL shows did not exist before.
    if (error) {
        ::unlink(target.c_str());
        throw io::IOException(lang::Format("Cannot write {0}: {1}", path, errorText(error)));
    }
}

// The limits in the text come from GAME_LIMITS, not from the limits main was given.
std::string Packer::help(const std::string& program) {
    return "Usage: " + program +
           " COMMAND [OPTIONS] FILES\n"
           "\n"
           "Makes and reads the enciphered Lua files of the game's data folder: a 7z\n"
           "archive whose entry 0 is Lua text, enciphered with AES-256-CBC (PKCS#7\n"
           "padding, zero initialisation vector) under the bundle key. Keys are read\n"
           "from a key file, never from the command line.\n"
           "\n"
           "Commands:\n"
           "  pack OUTPUT [INPUT...]  Packs the Lua text files as the entries of one\n"
           "                          archive, in order, and enciphers it with the bundle\n"
           "                          key. The game reads entry 0 only. With no INPUT the\n"
           "                          archive is empty. Each INPUT is compiled first, not\n"
           "                          run: when one does not compile, the compiler's message\n"
           "                          names it and its line. The game's limits hold: no\n"
           "                          INPUT longer than " +
           std::to_string(GAME_LIMITS.textSize) +
           " bytes, no OUTPUT longer\n"
           "                          than " +
           std::to_string(GAME_LIMITS.packedSize) +
           " bytes. When an INPUT cannot be read,\n"
           "                          does not compile or passes a limit, nothing is\n"
           "                          packed and an earlier OUTPUT is removed (unless it\n"
           "                          is an INPUT).\n"
           "  unpack INPUT [OUTPUT]   Deciphers a packed file with the bundle key, as the\n"
           "                          game does, and writes the Lua text of entry 0 to\n"
           "                          OUTPUT, or to standard output.\n"
           "  seal INPUT OUTPUT       Enciphers a file as it is, without an archive: the\n"
           "                          form of the game's save files (save key by default).\n"
           "  open INPUT [OUTPUT]     Deciphers a sealed file (save key by default) to\n"
           "                          OUTPUT, or to standard output.\n"
           "  keygen OUTPUT           Writes a new key file with random bundle and save\n"
           "                          keys from the operating system, readable by its\n"
           "                          owner only. An existing file is never replaced.\n"
           "\n"
           "Options:\n"
           "  --key-file FILE         The key file (needed by every command but keygen).\n"
           "  --key bundle|save|device\n"
           "                          The key of seal and open. The device key is the\n"
           "                          bundle key combined with a device identifier.\n"
           "  --device-id TEXT        The device identifier of the device key (default:\n"
           "                          this machine's, as the game derives it).\n"
           "  --no-check              pack: packs the inputs without compiling them, such\n"
           "                          as a test's file that is broken on purpose (the\n"
           "                          limits still hold).\n"
           "  -h, --help              Shows this text.\n"
           "\n"
           "The key file has one key a line; '#' starts a comment line:\n"
           "  bundle=<64 hexadecimal digits>\n"
           "  save=<64 hexadecimal digits>\n"
           "  analytics=<the application's analytics key>   (optional)\n"
           "Each key is exactly 32 bytes. Output files are written whole or not at all.\n"
           "\n"
           "Every INPUT is read no further than " +
           std::to_string(std::max(GAME_LIMITS.textSize, GAME_LIMITS.packedSize)) +
           " bytes, so a device or a file\n"
           "that grows is refused rather than read without end.\n"
           "\n"
           "Exit status: 0 on success, 1 when a file cannot be read, deciphered or\n"
           "written, or a Lua source does not compile or passes a limit, 2 for a wrong\n"
           "command line.\n";
}

namespace {

// What parse reads from the command line. files holds the positional arguments after the command,
// so files[0] is the first file named. hasDeviceId tells an empty --device-id= from none given.
struct Arguments {
    std::string command;
    std::vector<std::string> files;
    std::string keyFile;
    std::string key;
    std::string deviceId;
    bool hasDeviceId = false;
    bool noCheck = false;
    bool help = false;
};

// Empty on success, else what is wrong.
std::string parse(int argc, const char* const* argv, Arguments& args) {
    // An argument starting with "--" is split at its first '=', so --key=save gives arg --key and
    // value save, and --device-id=a=b gives the value a=b.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            hasValue = true;
        }
        // --help=anything also sets help; the value is ignored.
        if (arg == "-h" || arg == "--help") {
            args.help = true;
        } else if (arg == "--no-check") {
            if (hasValue) return "--no-check takes no value";
            args.noCheck = true;
        } else if (arg == "--key-file" || arg == "--key" || arg == "--device-id") {
            // Without '=' the value is the next argument, whatever it looks like: --key-file
            // --no-check takes --no-check as the file name.
            if (!hasValue) {
                if (i + 1 >= argc) return arg + " needs a value";
                value = argv[++i];
            }
            if (arg == "--key-file") {
                args.keyFile = value;
            } else if (arg == "--key") {
                if (value != "bundle" && value != "save" && value != "device")
                    return "--key takes bundle, save or device, not '" + value + "'";
                args.key = value;
            } else {
                args.deviceId = value;
                args.hasDeviceId = true;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (args.command.empty()) {
            args.command = arg;
        } else {
            args.files.push_back(arg);
        }
    }
    // Help skips the checks below, but the loop returns at the first bad option before reading the
    // rest. So --help --bogus shows the help, while --bogus --help exits with 2.
    if (args.help) return std::string();
    if (args.command.empty()) return "no command given";
    // The least and most number of files for each command. size_t(-1) leaves pack without an upper
    // bound, and its least of 1 is OUTPUT alone.
    struct Shape {
        const char* command;
        size_t least;
        size_t most;
    } shapes[] = {{"pack", 1, size_t(-1)},
                  {"unpack", 1, 2},
                  {"seal", 2, 2},
                  {"open", 1, 2},
                  {"keygen", 1, 1}};
    for (const Shape& shape : shapes) {
        if (args.command != shape.command) continue;
        if (args.files.size() < shape.least || args.files.size() > shape.most)
            return args.command + ": wrong number of files";
        // The file count is checked before the key file, so a wrong count is reported first.
        if (args.command != "keygen" && args.keyFile.empty())
            return args.command + " needs --key-file FILE";
        if (!args.key.empty() && args.command != "seal" && args.command != "open")
            return "--key is for seal and open only";
        if (args.noCheck && args.command != "pack") return "--no-check is for pack only";
        return std::string();
    }
    return "unknown command '" + args.command + "'";
}

// The part after the last '/', or the whole path when it has none; it names pack entries and the
// program in messages.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes to files[index] when the command line gave that many files, else to out; for unpack and
// open, index 1 is the optional OUTPUT.
void writeResult(const Arguments& args, size_t index, const std::vector<unsigned char>& bytes,
                 std::ostream& out) {
    if (args.files.size() > index)
        Packer::writeFile(args.files[index], bytes);
    else
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
}

// An output of an earlier pack no longer matches its sources: removed, so
// that a build does not take it as up to date. Never one of the sources.
void removeStaleOutput(const Arguments& args) {
    // lstat is used so that a symbolic link, anything but a regular file, or a missing OUTPUT is
    // left alone.
    struct stat output;
    if (::lstat(args.files[0].c_str(), &output) != 0 || !S_ISREG(output.st_mode)) return;
    // Device and inode are compared, so an INPUT that is OUTPUT under another path or through a
    // hard link keeps it: pack out.lua out.lua removes nothing.
    for (size_t i = 1; i < args.files.size(); ++i) {
        struct stat input;
        if (::stat(args.files[i].c_str(), &input) == 0 && input.st_dev == output.st_dev &&
            input.st_ino == output.st_ino)
            return;
    }
    ::unlink(args.files[0].c_str());
}

std::vector<unsigned char> packed(const Arguments& args, const CipherKeys& keys,
                                  const Packer::Limits& limits, std::ostream& err) {
    // Every input is compiled before the error is raised, so one run reports all sources that do
    // not compile; a read or limit failure still stops at once.
    std::vector<Packer::Entry> entries;
    size_t failed = 0;
    for (size_t i = 1; i < args.files.size(); ++i) {
        const std::vector<unsigned char> bytes =
            Packer::readFile(args.files[i], limits.textSize, "a Lua text");
        std::string text(bytes.begin(), bytes.end());
        const std::string problem = args.noCheck ? "" : luaSourceProblem(text, args.files[i]);
        // The compiler's own line, so that an editor finds the place.
        if (!problem.empty()) err << problem << "\n";
        // Counts the failures: two of three inputs failing gives "2 Lua sources do not compile".
        failed += !problem.empty();
        // Entries are named by base name, so the archive holds no directories.
        entries.push_back({baseName(args.files[i]), std::move(text)});
    }
    if (failed)
        throw lang::Exception(
            lang::Format("{0} was not written: {1}", args.files[0],
                         failed == 1 ? std::string("a Lua source does not compile")
                                     : std::to_string(failed) + " Lua sources do not compile"));
    std::vector<unsigned char> bytes = Packer::pack(entries, keys.bundle);
    // The size limit is checked after enciphering, on the bytes the game would read.
    if (bytes.size() > limits.packedSize)
        throw lang::Exception(lang::Format(
            "{0} was not written: packed, it would be {1} bytes, more than the {2} the game "
            "reads of a data file",
            args.files[0], std::to_string(bytes.size()), std::to_string(limits.packedSize)));
    return bytes;
}

// Any failure before writing removes a stale OUTPUT and rethrows. A failure inside writeFile does
// not, since writeFile removes only what it made itself.
void pack(const Arguments& args, const CipherKeys& keys, const Packer::Limits& limits,
          std::ostream& err) {
    std::vector<unsigned char> bytes;
    try {
        bytes = packed(args, keys, limits, err);
    } catch (...) {
        removeStaleOutput(args);
        throw;
    }
    Packer::writeFile(args.files[0], bytes);
}

void run(const Arguments& args, const Packer::Limits& limits, std::ostream& out,
         std::ostream& err) {
    // keygen reads no key file and writes exclusively, so an existing file is never replaced and
    // the new one is readable by its owner only.
    if (args.command == "keygen") {
        const std::string text = Packer::newKeys().toText();
        Packer::writeFile(args.files[0], std::vector<unsigned char>(text.begin(), text.end()),
                          true);
        return;
    }
    // For every other command the key file is read before any input is touched.
    io::FileInputStream keyStream(args.keyFile);
    const CipherKeys keys = CipherKeys::read(keyStream);
    if (args.command == "pack") {
        pack(args, keys, limits, err);
    } else if (args.command == "unpack") {
        const std::string text =
            Packer::unpack(Packer::readFile(args.files[0], limits.packedSize, "a data file"),
                           keys.bundle, args.files[0]);
        writeResult(args, 1, std::vector<unsigned char>(text.begin(), text.end()), out);
    } else {
        // seal and open use the save key unless --key picks the bundle key or the device key. The
        // device key combines the bundle key with --device-id or, without it, getUniqueID().
        std::vector<unsigned char> key = keys.save;
        if (args.key == "bundle") key = keys.bundle;
        if (args.key == "device")
            key = CipherKeys::deviceKey(keys.bundle,
                                        args.hasDeviceId ? args.deviceId : getUniqueID());
        // Sealed and opened inputs are held to the packed-file limit, as data files the game
        // opens.
        const std::vector<unsigned char> input =
            Packer::readFile(args.files[0], limits.packedSize, "a data file");
        // seal always writes files[1], which parse requires for it.
        if (args.command == "seal")
            Packer::writeFile(args.files[1], Packer::seal(input, key));
        else
            writeResult(args, 1, Packer::open(input, key, args.files[0]), out);
    }
}

}  // namespace

int Packer::main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                 const Limits& limits) {
    // Messages use the base name of argv[0], or "packer" when argv is empty or argv[0] is null or
    // empty.
    std::string program = argc > 0 && argv[0] && *argv[0] ? baseName(argv[0]) : "packer";
    Arguments args;
    const std::string problem = parse(argc, argv, args);
    // Help wins over a parse problem found after it and exits with 0.
    if (args.help) {
        out << help(program);
        return 0;
    }
    if (!problem.empty()) {
        err << program << ": " << problem << "\nTry '" << program << " --help' for the usage.\n";
        return 2;
    }
    // Anything thrown as a std::exception becomes one line on err and exit status 1.
    try {
        run(args, limits, out, err);
    } catch (const std::exception& e) {
        err << program << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// Feeds arbitrary bytes to the archive reader. The first byte picks the
// format; the rest is the archive. Anything but io::IOException is a fault.
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <io/ZipFileInputStream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto format =
        (data[0] & 1) ? io::ZipFileInputStream::FORMAT_ZIP : io::ZipFileInputStream::FORMAT_7ZIP;
    io::ByteArrayInputStream source(data + 1, int(size - 1));
    try {
        io::ZipFileInputStream zip(source, format);
        const int count = zip.getEntryCount() < 64 ? zip.getEntryCount() : 64;
        for (int i = 0; i < count; ++i) {
            zip.getEntryName(i);
            try {
                lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(i));
                if (entry->available() != entry->size()) __builtin_trap();
            } catch (const io::IOException&) {
            }
        }
    } catch (const io::IOException&) {
    }
    return 0;
}

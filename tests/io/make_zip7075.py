"""Makes unicode-path.zip in <dir>: four entries, each with an Info-ZIP
Unicode Path extra field (0x7075) among other extra fields, which differ
between the local and central headers. Beside the field, writers keep other
forms of the name in the two headers, of other lengths: a legacy code page's,
a placeholder for what it cannot hold, or UTF-8. unicode-path.txt lists each
entry's central name and content in hexadecimal."""
import os
import struct
import sys
import zlib

out = sys.argv[1]

# (central name, local name, Unicode name, content, deflated)
ENTRIES = [
    (b"plain.txt", b"plain.txt", "plain.txt", b"ascii name, unicode field too\n", False),
    (b"caf\x82.txt", b"cafxx.txt", "caf\u00e9.txt", b"espresso\n", False),
    ("d\u00e9j\u00e0/vu.txt".encode(), b"d\x82j\x85/vu.txt", "d\u00e9j\u00e0/vu.txt", b"again " * 40,
     True),
    (b"\x9bre.bin", "\u00f8re.bin".encode(), "\u00f8re.bin", bytes(range(256)) * 3, True),
]
STAMP = 0x5F5E1000


def field(tag, data):
    return struct.pack("<HH", tag, len(data)) + data


def unicode_path(header_name, name):
    # Version 1, the CRC of the name of the header it stands in, the name.
    return field(0x7075, struct.pack("<BI", 1, zlib.crc32(header_name)) + name.encode("utf-8"))


def local_extra(header_name, name):
    return (field(0x5455, struct.pack("<BII", 3, STAMP, STAMP)) + unicode_path(header_name, name) +
            field(0x7875, struct.pack("<BBIBI", 1, 4, 1000, 4, 1000)))


def central_extra(header_name, name):
    # The central timestamp holds the modification time only.
    return (field(0x5455, struct.pack("<BI", 3, STAMP)) + unicode_path(header_name, name) +
            field(0x7875, b""))


def packed(content, deflated):
    if not deflated:
        return content
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(content) + compressor.flush()


body = b""
directory = b""
for central, local, name, content, deflated in ENTRIES:
    data = packed(content, deflated)
    method = 8 if deflated else 0
    crc = zlib.crc32(content)
    extra = local_extra(local, name)
    offset = len(body)
    body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x5021, crc, len(data),
                        len(content), len(local), len(extra)) + local + extra + data
    extra = central_extra(central, name)
    directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, method, 0, 0x5021,
                             crc, len(data), len(content), len(central), len(extra), 0, 0, 0,
                             0o100644 << 16, offset) + central + extra
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(ENTRIES), len(ENTRIES), len(directory),
                  len(body), 0)
with open(os.path.join(out, "unicode-path.zip"), "wb") as f:
    f.write(body + directory + end)
with open(os.path.join(out, "unicode-path.txt"), "w") as f:
    for central, local, name, content, deflated in ENTRIES:
        f.write(central.hex() + " " + content.hex() + "\n")

"""Makes the zip64 fixtures of the io tests from the plain files in <dir>/src:
zip64 end records, zip64 extra fields in the central and local headers,
stored and deflated entries, and a name beyond ASCII."""
import os
import sys
import zipfile

out = sys.argv[1]
src = os.path.join(out, "src")
files = ["a.bin", "c.txt", "dir/b.bin", "empty.dat"]
utf8 = ("sous/\u00e9.txt", os.path.join(out, "folder", "sous", "\u00e9.txt"))


def content(name):
    with open(os.path.join(src, name), "rb") as f:
        return f.read()


def write(name, method, zip64_limit=None, count_limit=None, stream=False):
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    if zip64_limit is not None:
        zipfile.ZIP64_LIMIT = zip64_limit
    if count_limit is not None:
        zipfile.ZIP_FILECOUNT_LIMIT = count_limit
    try:
        with zipfile.ZipFile(os.path.join(out, name), "w", method) as z:
            entries = [(f, content(f)) for f in files]
            with open(utf8[1], "rb") as f:
                entries.append((utf8[0], f.read()))
            for i, (entry, data) in enumerate(entries):
                kind = zipfile.ZIP_STORED if i % 2 else method
                if stream:
                    info = zipfile.ZipInfo(entry)
                    info.compress_type = kind
                    with z.open(info, "w", force_zip64=True) as f:
                        f.write(data)
                else:
                    z.writestr(entry, data, compress_type=kind)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved


def defer_to_zip64_end(name):
    """Sets the 32-bit end record's counts, size and offset to the values
    that send a reader to the zip64 end record, as writers do once the
    values do not fit."""
    path = os.path.join(out, name)
    with open(path, "r+b") as f:
        data = f.read()
        end = data.rindex(b"PK\x05\x06")
        assert data.rfind(b"PK\x06\x06", 0, end) >= 0
        f.seek(end + 8)
        f.write(b"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff")


# Only the end record is zip64.
write("zip64-end.zip", zipfile.ZIP_DEFLATED, count_limit=0)
defer_to_zip64_end("zip64-end.zip")
# Every size and offset beyond 16 bytes stands in zip64 extra fields.
write("zip64-extras.zip", zipfile.ZIP_DEFLATED, zip64_limit=16, count_limit=1)
# Zip64 local headers, as a writer that streams makes them.
write("zip64-local.zip", zipfile.ZIP_DEFLATED, stream=True)

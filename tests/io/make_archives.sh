#!/bin/sh
# Makes the archive fixtures of the io tests in $1: the plain files under
# $1/src and one archive for every method and filter, solid and not.
set -eu
out=$1
here=$(CDPATH='' cd -P -- "$(dirname -- "$0")" >/dev/null && pwd)
rm -rf "$out"
mkdir -p "$out/src/dir" "$out/folder/sous" "$out/nofiles/empty"
cd "$out"

# Random bytes with x86 call opcodes and ARM branch words mixed in, so the
# branch filters have something to convert; b.bin has an odd size.
{ head -c 3000 /dev/urandom; i=0; while [ $i -lt 250 ]; do printf '\350\001\002\003\004\351\000\000'; i=$((i+1)); done; } > src/a.bin
{ head -c 500 /dev/urandom; i=0; while [ $i -lt 125 ]; do printf '\020\040\000\353'; i=$((i+1)); done; printf '\001'; } > src/dir/b.bin
printf 'hello' > src/c.txt
: > src/empty.dat
printf 'bonjour' > "folder/sous/$(printf '\303\251').txt"

pack() { name=$1; shift; (cd src && 7zz a -bd -t7z "$@" "../$name" a.bin c.txt empty.dat dir > /dev/null); }
for solid in on off; do
  pack copy-$solid.7z -m0=Copy -ms=$solid
  pack lzma-$solid.7z -m0=LZMA -ms=$solid
  pack lzma2-$solid.7z -m0=LZMA2 -ms=$solid
  pack bcj-lzma-$solid.7z -m0=LZMA -mf=BCJ -ms=$solid
  pack bcj-lzma2-$solid.7z -m0=LZMA2 -mf=BCJ -ms=$solid
  pack arm-lzma-$solid.7z -m0=LZMA -mf=ARM -ms=$solid
  pack arm-lzma2-$solid.7z -m0=LZMA2 -mf=ARM -ms=$solid
  pack bcj2-$solid.7z -m0=LZMA -mf=BCJ2 -ms=$solid
done
(cd src && 7zz a -bd -tzip -mm=Deflate ../deflate.zip a.bin c.txt empty.dat dir > /dev/null)
(cd src && 7zz a -bd -tzip -mm=Copy ../store.zip a.bin c.txt empty.dat dir > /dev/null)
(cd src && 7zz a -bd -t7z -m0=LZMA ../odd.7z dir/b.bin -mf=ARM > /dev/null)
(cd folder && 7zz a -bd -t7z ../folder.7z sous > /dev/null)
(cd nofiles && 7zz a -bd -t7z ../nofiles.7z empty > /dev/null)
# Zips whose entries say more than the reader may read: encrypted, and packed
# with a method it has no decoder for.
(cd src && 7zz a -bd -tzip -pSECRET ../encrypted.zip c.txt > /dev/null)
i=0; while [ $i -lt 100 ]; do echo "words that pack well, line $i"; i=$((i+1)); done > words.txt
7zz a -bd -tzip -mm=BZip2 bzip2.zip words.txt > /dev/null
python3 "$here/make_zip64.py" "$(pwd)"
python3 "$here/make_zip7075.py" "$(pwd)"
touch stamp

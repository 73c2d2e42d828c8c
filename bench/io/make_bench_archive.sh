#!/bin/sh
# Makes $1/bench.7z: one LZMA entry of about 4 MB, half counting text, half
# base64 of random bytes, so the decoder meets both easy and hard data.
set -eu
out=$1
mkdir -p "$out/payload"
{ seq 1 300000; head -c 1500000 /dev/urandom | base64; } > "$out/payload/entry.txt"
rm -f "$out/bench.7z"
(cd "$out/payload" && 7zz a -bd -t7z -m0=LZMA "$out/bench.7z" entry.txt > /dev/null)

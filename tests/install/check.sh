#!/usr/bin/env bash
# check.sh BUILD_DIR SOURCE_DIR [FLAGS]: installs the build into a scratch prefix and builds the
# library's examples against what was installed, once through find_package(velk) and once
# through pkg-config; then decodes a stream with each and compares with velk itself, encodes
# the same PCM with each and compares with what velk codes, and tags it with the installed
# velk-tag. Only the public headers are installed, so a client that
# needed a private one would not compile.
# FLAGS are the client's compile and link flags (the sanitizers of a sanitizer build).
set -euo pipefail
build=$1 source=$2 flags=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
ls "$scratch/prefix/include/velk" | grep -E -x 'bitbuffer.h|crc.h|md5.h' && { echo "private headers installed"; exit 1; }
cmake -S "$source/tests/install" -B "$scratch/client" -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix" \
  -DEXAMPLES="$source/examples" -DCMAKE_CXX_FLAGS="$flags" > /dev/null
cmake --build "$scratch/client" > /dev/null
# shellcheck disable=SC2086
PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig" c++ -std=c++20 $flags -o "$scratch/pc_decode_file" \
  "$source/examples/decode_file.cpp" $(PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig" pkg-config --cflags --libs velk-decoder)
# shellcheck disable=SC2086
PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig" c++ -std=c++20 $flags -o "$scratch/pc_encode_file" \
  "$source/examples/encode_file.cpp" $(PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig" pkg-config --cflags --libs velk)
"$build/make_test_wav" --samples 20000 "$scratch/a.wav"
"$scratch/prefix/bin/velk" -s -o "$scratch/a.velk" "$scratch/a.wav"
"$scratch/prefix/bin/velk" -s -d --force-raw-format --endian=little --sign=signed -o "$scratch/velk.raw" "$scratch/a.velk"
"$scratch/client/decode_file" "$scratch/a.velk" | cmp - "$scratch/velk.raw"
"$scratch/pc_decode_file" "$scratch/a.velk" | cmp - "$scratch/velk.raw"
"$scratch/prefix/bin/velk" -s -7 --no-seektable -P 0 --force-raw-format --endian=little --sign=signed --channels=2 \
  --bps=16 --sample-rate=44100 -o "$scratch/velk7.velk" "$scratch/velk.raw"
"$scratch/client/encode_file" "$scratch/velk.raw" "$scratch/client7.velk" 2 16 44100 7
"$scratch/pc_encode_file" "$scratch/velk.raw" "$scratch/pc7.velk" 2 16 44100 7
cmp "$scratch/velk7.velk" "$scratch/client7.velk"
cmp "$scratch/velk7.velk" "$scratch/pc7.velk"
# velk-tag is installed beside velk and edits what velk wrote.
"$scratch/prefix/bin/velk-tag" -s ARTIST=installed "$scratch/a.velk"
[ "$("$scratch/prefix/bin/velk-tag" "$scratch/a.velk")" = "ARTIST=installed" ]
"$scratch/prefix/bin/velk" -s -t "$scratch/a.velk"
echo "installed library: examples built both ways, decode and encode as velk does; velk-tag beside velk"

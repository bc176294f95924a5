#!/usr/bin/env bash
# check_package.sh BUILD_DIR: packages the build tree as it was built (cpack -G DEB from it),
# unpacks the package into a scratch folder (dpkg-deb -x), and checks that it holds the
# programs, libraries, headers, CMake and pkg-config files, manual pages and completion (and the
# Python package when the build has it); then runs the unpacked velk on a round trip, velk-tag
# on its output and the unpacked Python package on both.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
package=$(ls "$scratch"/package/velk_*.deb)
dpkg-deb -f "$package" Package Version Depends
dpkg-deb -x "$package" "$scratch/root"
root=$scratch/root
status=0
for file in bin/velk bin/velk-tag 'lib*/libvelk.a' 'lib*/libvelk-decoder.a' include/velk/file_encoder.h \
    include/velk/encoder_presets.h 'lib*/cmake/velk/velkConfig.cmake' 'lib*/pkgconfig/velk.pc' \
    'lib*/pkgconfig/velk-decoder.pc' share/man/man1/velk.1.gz share/man/man1/velk-tag.1.gz \
    share/bash-completion/completions/velk share/bash-completion/completions/velk-tag \
    share/doc/velk/copyright; do
  # shellcheck disable=SC2086
  if compgen -G "$root/usr/$file" > /dev/null; then echo "has /usr/$file"; else echo "MISSING /usr/$file"; status=1; fi
done
grep -h -x 'prefix=/usr' "$root"/usr/lib*/pkgconfig/velk.pc || { echo "velk.pc is not for /usr"; status=1; }
for page in velk velk-tag; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | groff -ww -z -man && echo "$page.1.gz renders"
done
# The unpacked programs, with the package's libraries first on the search path.
export LD_LIBRARY_PATH=$root/usr/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
"$build/make_test_wav" --samples 30000 "$scratch/a.wav"
"$root/usr/bin/velk" -s -o "$scratch/a.velk" "$scratch/a.wav"
"$root/usr/bin/velk" -s -d -o "$scratch/b.wav" "$scratch/a.velk"
cmp "$scratch/a.wav" "$scratch/b.wav" && echo "round trip through the unpacked velk: identical"
"$root/usr/bin/velk-tag" -s TITLE=packaged "$scratch/a.velk"
"$root/usr/bin/velk-tag" "$scratch/a.velk"
# The Python package, when the build has it: the unpacked one reads what the unpacked velk wrote
# and reads back what it writes itself.
if compgen -G "$build/python/velk/_velk*.so" > /dev/null; then
  site=$(compgen -G "$root/usr/lib/python3*/dist-packages" | head -n 1)
  if [ -n "$site" ] && compgen -G "$site/velk/_velk*.so" > /dev/null; then
    echo "has the Python package"
    # VELK_PYTHON_PRELOAD: the sanitizers' runtimes, for the extension of a sanitizer build.
    LD_PRELOAD=${VELK_PYTHON_PRELOAD:-} ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
      PYTHONPATH=$site /usr/bin/python3 - "$scratch" <<'PYTHON'
import sys, velk
folder = sys.argv[1]
data, rate = velk.read(folder + "/a.velk", dtype="int16")
velk.write(folder + "/p.velk", data, rate, bits=16, level=5)
again, _ = velk.read(folder + "/p.velk", dtype="int16")
assert (again == data).all() and velk.__file__.startswith(folder), velk.__file__
print("the unpacked Python package reads and writes:", data.shape, rate)
PYTHON
  else
    echo "MISSING the Python package"; status=1
  fi
fi
exit $status

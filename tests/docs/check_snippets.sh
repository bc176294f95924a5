#!/usr/bin/env bash
# check_snippets.sh BUILD_DIR SOURCE_DIR [FLAGS]: every ```cpp block of docs/library.md is a whole
# program; each is compiled against the library's public headers and libvelk of the build, then
# all of them run in their order in one scratch folder (a later one reads what an earlier one
# wrote), and each must exit 0. FLAGS are the client's compile and link flags (the sanitizers of
# a sanitizer build).
set -euo pipefail
build=$1 source=$2 flags=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk -v dir="$scratch" '
  /^```cpp$/ { n++; file = sprintf("%s/snippet_%02d.cpp", dir, n); inside = 1; next }
  /^```$/ && inside { inside = 0; close(file); next }
  inside { print > file }
' "$source/docs/library.md"
count=$(ls "$scratch"/snippet_*.cpp 2>/dev/null | wc -l)
[ "$count" -ge 5 ] || { echo "only $count snippets found"; exit 1; }
pids=()
for snippet in "$scratch"/snippet_*.cpp; do
  # shellcheck disable=SC2086
  c++ -std=c++20 -Wall -Wextra -Werror $flags -I "$source/include" -o "${snippet%.cpp}" "$snippet" \
    "$build/libvelk.a" $(pkg-config --libs ogg) -pthread &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
cd "$scratch"
for program in "$scratch"/snippet_??; do
  if ! "$program" > "$program.out" 2>&1; then
    echo "$(basename "$program") failed:"
    cat "$program.out"
    exit 1
  fi
done
echo "docs/library.md: $count snippets compiled and ran"

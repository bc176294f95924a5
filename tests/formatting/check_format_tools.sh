#!/usr/bin/env bash
# scripts/check-format and scripts/format on a small tree of their own: the check lists the
# tracked C++ file that is not laid out and fails, leaves alone what git does not track and
# what is not C++, and passes once scripts/format has laid the file out.
# Usage: check_format_tools.sh SOURCE_ROOT
set -uo pipefail
source_root=$1
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$tree/scripts" "$tree/src/layer" "$tree/docs"
cp "$source_root/.clang-format" "$tree/"
cp "$source_root/scripts/format" "$source_root/scripts/check-format" "$source_root/scripts/format-files" "$tree/scripts/"
printf 'int laid_out(int value) { return value + 1; }\n' >"$tree/src/layer/good.cpp"
printf 'int   squeezed( int value ){return value+1;}\n' >"$tree/src/layer/bad.h"
printf 'int   squeezed( int value ){return value+1;}\n' >"$tree/docs/notes.cpp"  # outside the code's folders
printf 'text   that is not C++\n' >"$tree/src/layer/notes.txt"
git -C "$tree" init -q && git -C "$tree" add . || fail "git"
printf 'int   untracked( int value ){return value;}\n' >"$tree/src/layer/untracked.cpp"

out=$("$tree/scripts/check-format" 2>/dev/null); status=$?
[ "$status" -eq 1 ] || fail "check-format exits $status on an unformatted file, not 1"
[ "$out" = "src/layer/bad.h" ] || fail "check-format lists '$out', not src/layer/bad.h"

"$tree/scripts/format" || fail "scripts/format failed"
[ "$(cat "$tree/src/layer/bad.h")" = "int squeezed(int value) { return value + 1; }" ] || fail "bad.h not laid out"
grep -q '^int   untracked' "$tree/src/layer/untracked.cpp" || fail "an untracked file was changed"
grep -q '^int   squeezed' "$tree/docs/notes.cpp" || fail "a file outside the code's folders was changed"

out=$("$tree/scripts/check-format" 2>&1); status=$?
[ "$status" -eq 0 ] && [ -z "$out" ] || fail "check-format exits $status with '$out' on a laid-out tree"
echo "ok"

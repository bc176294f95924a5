#!/usr/bin/env bash
# view_refuses.sh COMPILER INCLUDE VIEW SOURCE: SOURCE, compiled with only the public headers
# and the layer view VIEW, must fail because the one header it names outside the view is not
# found, and for no other reason.
set -u
compiler=$1 include=$2 view=$3 source=$4
err=$(mktemp)
trap 'rm -f "$err"' EXIT
if "$compiler" -std=c++20 -fsyntax-only -I"$include" -I"$view" "$source" 2>"$err"; then
  echo "$source compiled with the view $view"
  exit 1
fi
if ! grep -q 'encoder/lpc\.h: No such file or directory' "$err" || [ "$(grep -c 'error:' "$err")" -ne 1 ]; then
  echo "$source failed to compile for another reason than the missing encoder/lpc.h:"
  cat "$err"
  exit 1
fi

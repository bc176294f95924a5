#!/usr/bin/env bash
# probe.sh CHECKER ROOT PROBE: the layer check, run on the tree at ROOT with the files of the
# probe tree PROBE laid over it, must fail with exactly the messages in PROBE/expected.
set -u
checker=$1 root=$2 probe=$3
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
/usr/bin/python3 "$checker" "$root" --probe "$probe" >"$out" 2>"$err"
status=$?
if [ "$status" -ne 1 ]; then
  echo "the check ended with status $status, not 1"
  cat "$err"
  exit 1
fi
if ! diff -u "$probe/expected" "$err"; then
  echo "the check's messages differ from $probe/expected"
  exit 1
fi
if [ -s "$out" ]; then
  echo "the check wrote to standard output:"
  cat "$out"
  exit 1
fi

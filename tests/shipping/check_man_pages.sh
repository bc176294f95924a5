#!/usr/bin/env bash
# check_man_pages.sh BUILD_DIR SOURCE_DIR: the manual pages the build made render without a
# single warning (groff -ww, and man --warnings where man is installed), every option of each
# program's option table appears in its page, and the page names no option the table lacks.
set -euo pipefail
build=$1 source=$2
# shellcheck source=options.inc
source "$source/tests/shipping/options.inc"
status=0
check() {  # check PAGE OPTIONS-FUNCTION
  local page=$build/man/$1.1 warnings text
  warnings=$(groff -ww -z -man "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$1.1: groff warns:"; echo "$warnings"; status=1
  fi
  # And through man itself, where it is installed.
  if command -v man > /dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || { echo "$1.1: man warns:"; echo "$warnings"; status=1; }
  fi
  # The text as a reader sees it, without hyphenation and on long lines, so that no option
  # name is broken.
  text=$(groff -man -Tascii -rHY=0 -rLL=300n -P-c -P-b -P-u "$page" 2>/dev/null)
  local options count=0 name
  options=$("$2" "$source")
  while IFS= read -r name; do
    count=$((count + 1))
    grep -q -E -e "(^|[^-[:alnum:]])$name([^-[:alnum:]]|$)" <<<"$text" || {
      echo "$1.1: option $name of the option table is not in the page"; status=1
    }
  done <<<"$options"
  [ "$count" -ge 20 ] || { echo "$1: only $count options read from the table"; status=1; }
  # Long options the page names must exist.
  while IFS= read -r name; do
    grep -q -x -e "$name" <<<"$options" || { echo "$1.1: names $name, which the program does not have"; status=1; }
  done < <(grep -o -E -e '--[a-z][-a-z0-9]*[a-z0-9]' <<<"$text" | sort -u)
  echo "$1.1: $count options checked"
}
check velk velk_options
check velk-tag velk_tag_options
exit $status

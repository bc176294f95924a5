# Bash completion of both programs, as bash calls it (COMP_WORDS, COMP_CWORD): file names
# filtered by what each mode reads, folders always, option values, and options, which are
# exactly the long options of each program's option table.
source_dir=$CASE_DIR/../../..
source "$source_dir/completions/velk"
source "$source_dir/completions/velk-tag"
source "$source_dir/tests/shipping/options.inc"
complete -p velk velk-tag

mkdir music
touch a.wav b.AIFF c.aif d.velk e.ogg f.raw g.txt h.cue i.oga music/j.wav
# offer FUNCTION LINE: the completions of LINE's last word (empty after a trailing space), sorted.
offer() {
  local function=$1 line=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function"
  printf '%-32s => %s\n' "$line" "$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
}
while IFS='|' read -r function line; do
  offer "$function" "$line"
done <<'TABLE'
_velk|velk 
_velk|velk -8 -V 
_velk|velk -d 
_velk|velk -t 
_velk|velk -sa 
_velk|velk --test 
_velk|velk -do out.wav 
_velk|velk -o 
_velk|velk -T 
_velk|velk music/
_velk|velk --output-dir 
_velk|velk --cuesheet 
_velk|velk --cuesheet=h
_velk|velk --endian 
_velk|velk --sign=u
_velk|velk --sign = 
_velk|velk --channel-map 
_velk|velk -x 
_velk|velk --picture-type=1
_velk|velk --compression-level=
_velk|velk --no-s
_velk|velk --out
_velk|velk --apply-replaygain-which-is-not-lossless 
_velk_tag|velk-tag 
_velk_tag|velk-tag -s TITLE=x 
_velk_tag|velk-tag --cue-in 
_velk_tag|velk-tag -e 
_velk_tag|velk-tag --export-tags=
_velk_tag|velk-tag --seek 
_velk_tag|velk-tag --add-picture 
_velk_tag|velk-tag --re
TABLE

# Every long option, and nothing else: what "--" offers against the option tables.
options_offered() {  # options_offered FUNCTION PROGRAM
  COMP_WORDS=("$2" --)
  COMP_CWORD=1
  "$1"
  printf '%s\n' "${COMPREPLY[@]%=}" | sort -u
}
diff <(options_offered _velk velk) <(velk_options "$source_dir" | grep -- '^--') && echo "velk: every long option"
diff <(options_offered _velk_tag velk-tag) <(velk_tag_options "$source_dir" | grep -- '^--') &&
  echo "velk-tag: every long option"

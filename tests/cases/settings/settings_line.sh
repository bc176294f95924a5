# The settings line for a table of option sets: presets never touch the block size, the block
# size follows the LPC order when not given, the partition orders follow the block size
# unless a preset or -r set them, room for the ReplayGain tags comes on top of -P, and the extra
# effort level is named when there is one.
while IFS= read -r args; do
  # shellcheck disable=SC2086
  echo "$args => $(velk $args missing.wav 2>&1 | grep -E '^(NOTE|options)' | tr '\n' ' ')"
done <<'TABLE'

-b 8192
-b 1152 -8
-8 -b 1152
-l 0
-l 4 -8
-8 -l 4
-0
-0 -l 8
--no-padding
-P 0
-r 5
-r 2,5
--replay-gain --no-padding
--replay-gain -P 0
--super-secret-totally-impractical-compression-level --delete-input-file --sector-align --ogg -V -M -q 7
-8 -x 3
--extra=6
-x 0
TABLE

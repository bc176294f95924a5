# --skip lands on its sample in streams whose audio is full of frame sync patterns, at every
# sample size: mono noise coded verbatim, with dozens of planted patterns in every frame, half of
# them headers that pass their CRC-8 and name a reserved sample rate, half whole false frames
# that claim to be the next frame (constant subframes, wrong CRC-16). A seek starts inside a
# frame, where it meets them: it must pass over all of them, quietly.
# crc8 BYTE...: sets crc to the header CRC-8 of the bytes.
crc8() {
  local byte i
  crc=0
  for byte in "$@"; do
    crc=$((crc ^ byte))
    for i in 1 2 3 4 5 6 7 8; do crc=$(((crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1) & 0xFF)); done
  done
}
# plant FILE BITS SAMPLE BYTE...: the bytes as a verbatim subframe holds them (big-endian,
# signed), written into the WAVE file's samples from SAMPLE on (little-endian; unsigned at 8 bits).
plant() {
  local file=$1 bits=$2 sample=$3 width=$(($2 / 8)) escaped="" one i j
  shift 3
  local bytes=("$@")
  for ((i = 0; i < ${#bytes[@]}; i += width)); do
    for ((j = width - 1; j >= 0; j--)); do
      printf -v one '\\x%02x' $((bits == 8 ? bytes[i + j] ^ 0x80 : bytes[i + j]))
      escaped+=$one
    done
  done
  printf "$escaped" | dd of="$file" bs=1 seek=$((44 + sample * width)) conv=notrunc status=none
}
for bits in 8 16 24; do
  size_code=$((bits == 8 ? 1 : bits == 16 ? 4 : 6)) width=$((bits / 8))
  make_test_wav --bits $bits --channels 1 --signal noise --samples 40000 in.wav
  for ((frame = 0; frame < 9; frame++)); do
    for ((i = 0; i < 16; i++)); do
      at=$((frame * 4608 + 150 + i * 270))
      [ $at -lt 39980 ] || break
      if ((i % 2 == 0)); then  # rate code 1: reserved
        header=(0xFF 0xF8 0x51 $((size_code << 1)) $frame)
        crc8 "${header[@]}"
        plant in.wav $bits $at "${header[@]}" $crc 0 0 0 0 0 0
      else  # block size 4608, 44100 Hz, the next frame's number
        header=(0xFF 0xF8 0x59 $((size_code << 1)) $((frame + 1)))
        subframe=(0 0x12)
        [ $bits -gt 8 ] && subframe+=(0x34)
        [ $bits -gt 16 ] && subframe+=(0x56)
        crc8 "${header[@]}"
        pattern=("${header[@]}" $crc "${subframe[@]}" 0xAB 0xCD)
        while ((${#pattern[@]} % width)); do pattern+=(0); done
        plant in.wav $bits $at "${pattern[@]}"
      fi
    done
  done
  velk -s -f --disable-constant-subframes --disable-fixed-subframes -l 0 -b 4608 -o in.velk in.wav
  raw="--force-raw-format --endian=big --sign=signed"
  # shellcheck disable=SC2086
  velk -s -f -d $raw -o all.raw in.velk
  landed=0
  for skip in 1 4607 4608 5000 13000 20000 30000 36863 39000 39999; do
    # shellcheck disable=SC2086
    velk -s -f -d --skip=$skip $raw -o part.raw in.velk 2> part.err &&
      cmp -s part.raw <(tail -c +$((skip * width + 1)) all.raw) && [ ! -s part.err ] &&
      landed=$((landed + 1)) || { echo "$bits-bit, --skip=$skip:"; cat part.err; }
  done
  velk -s -t in.velk && echo "$bits-bit: the stream tests clean; $landed skips landed on their samples"
done
rm in.wav in.velk all.raw part.raw part.err
ls

# The stored chunks are APPLICATION blocks: re-encoding the stream (native to native, native to
# Ogg) and editing its tags with velk-tag keep them, and the original still comes back whole.
make="/usr/bin/python3 $CASE_DIR/make_containers.py"
$make aifc in.aiff
velk -s --keep-foreign-metadata -o kept.velk in.aiff
velk -s -8 -o again.velk kept.velk && velk -s -d -o back.aiff again.velk && cmp in.aiff back.aiff &&
  echo "re-encoded: identical"
velk -s --ogg -o again.ogg kept.velk && velk -s -d -f -o back.aiff again.ogg && cmp in.aiff back.aiff &&
  echo "re-encoded into Ogg: identical"
velk-tag --set=TITLE=Edited --pad=100 --rewrite kept.velk && velk-tag kept.velk && velk -s -t kept.velk &&
  velk -s -d -f -o back.aiff kept.velk && cmp in.aiff back.aiff && echo "tagged, rewritten: identical"
velk-tag --remove-all --compact kept.velk && velk -s -d -f -o back.aiff kept.velk && cmp in.aiff back.aiff &&
  echo "tags removed, padding compacted: identical, $(velk-tag -l kept.velk | grep -c '("vkfc")') stored block"

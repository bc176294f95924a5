#!/usr/bin/python3
"""Damages the stored chunks of an encoded file in place: damage_store.py FILE WHAT, where WHAT
is "riff" (the stored RIFF size), "length" (the store's first length) or "pieces" (the count
of pieces). The stream's frames stay as they were."""
import struct
import sys

path, what = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    data = bytearray(f.read())
# The block's id, the piece number and count, then the store's own magic.
at = 0
while True:
    at = data.index(b"vkfc", at)
    if data[at + 12:at + 16] == b"vkfc":
        break
    at += 1
store = at + 12
if what == "riff":
    field = store + 24 + 4
    data[field:field + 4] = struct.pack("<I", struct.unpack("<I", data[field:field + 4])[0] + 2)
elif what == "length":
    field = store + 8
    data[field:field + 8] = struct.pack(">Q", struct.unpack(">Q", data[field:field + 8])[0] + 1)
elif what == "pieces":
    data[at + 8:at + 12] = struct.pack(">I", 2)
with open(path, "wb") as f:
    f.write(data)

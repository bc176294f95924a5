"""seek_table.py IN.velk OUT.velk HOW: IN with the points of its SEEKTABLE block changed, the
audio untouched. HOW is one of
  offsets+N    every point's byte offset moved by N (into the middle of a frame)
  offsets*N    every point's byte offset multiplied by N (onto the wrong frames, or past the end)
  samples+N    every point's sample number moved by N
  swap         each point's sample number and frame samples given to the next point's offset
  list         prints the points (sample number, offset, frame samples), writes nothing
"""
import struct
import sys

source, target, how = sys.argv[1:4]
data = bytearray(open(source, "rb").read())
at = 4
while True:
    kind, length = data[at] & 0x7F, int.from_bytes(data[at + 1:at + 4], "big")
    if kind == 3:
        break
    if data[at] & 0x80:
        sys.exit("no SEEKTABLE block")
    at += 4 + length
body = at + 4
points = [list(struct.unpack(">QQH", data[p:p + 18])) for p in range(body, body + length - 17, 18)]
points = [p for p in points if p[0] != 2 ** 64 - 1]
if how == "list":
    for point in points:
        print(*point)
    sys.exit(0)
if how.startswith("offsets+"):
    for point in points:
        point[1] += int(how[8:])
elif how.startswith("offsets*"):
    for point in points:
        point[1] *= int(how[8:])
elif how.startswith("samples+"):
    for point in points:
        point[0] += int(how[8:])
elif how == "swap":
    offsets = [p[1] for p in points]
    for point, offset in zip(points, offsets[1:] + offsets[:1]):
        point[1] = offset
else:
    sys.exit("unknown change " + how)
for index, point in enumerate(points):
    data[body + 18 * index:body + 18 * index + 18] = struct.pack(">QQH", *point)
open(target, "wb").write(data)

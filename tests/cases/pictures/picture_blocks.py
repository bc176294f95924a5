# Lists the PICTURE blocks of a native stream, read here apart from the library: each field,
# and the data's SHA-256, so that it can be compared with the image file.
import hashlib
import struct
import sys

data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'vElK', 'not a native stream'
at, last, index = 4, False, 0
while not last:
    last = data[at] & 0x80 != 0
    kind = data[at] & 0x7F
    length = int.from_bytes(data[at + 1:at + 4], 'big')
    block = data[at + 4:at + 4 + length]
    at += 4 + length
    if kind != 6:
        continue
    p = 0

    def take(n):
        global p
        field = block[p:p + n]
        p += n
        return field

    picture_type = struct.unpack('>I', take(4))[0]
    mime = take(struct.unpack('>I', take(4))[0]).decode('ascii')
    description = take(struct.unpack('>I', take(4))[0]).decode('utf-8')
    width, height, depth, colors, size = struct.unpack('>IIIII', take(20))
    image = take(size)
    assert p == length, 'the fields do not add up to the block'
    print(f'picture {index}: type {picture_type}, {mime}, "{description}", {width}x{height}, depth {depth}, '
          f'colors {colors}, {size} bytes, sha256 {hashlib.sha256(image).hexdigest()[:16]}')
    index += 1

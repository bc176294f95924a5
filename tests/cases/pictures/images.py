# Writes small real images byte by byte (the standard library only): a PNG of the size asked
# for, a one-pixel GIF, and a JPEG header (start of image, JFIF, start of frame, end), which is
# all a PICTURE's fields are read from.
import struct
import sys
import zlib


def png(width, height, palette=False):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
    if palette:
        rows = b''.join(b'\0' + bytes(x % 4 for x in range(width)) for _ in range(height))
        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0)) +
                chunk(b'PLTE', bytes(range(12))) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
    rows = b''.join(b'\0' + b''.join(bytes([x * 9 & 255, y * 7 & 255, 100]) for x in range(width))
                    for y in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def gif():
    return (b'GIF89a' + struct.pack('<HHBBB', 1, 1, 0x80, 0, 0) + b'\0\0\0\xff\xff\xff' +
            b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0) + b'\x02\x02\x44\x01\x00;')


def jpeg(width, height):
    return (b'\xff\xd8' + b'\xff\xe0' + struct.pack('>H', 16) + b'JFIF\0\x01\x01\0\0\x01\0\x01\0\0' +
            b'\xff\xc0' + struct.pack('>HBHHB', 17, 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]) +
            b'\xff\xd9')


kind, name = sys.argv[1], sys.argv[2]
args = [int(a) for a in sys.argv[3:]]
data = {'png': lambda: png(*args), 'palette': lambda: png(*args, palette=True), 'gif': gif,
        'jpeg': lambda: jpeg(*args)}[kind]()
open(name, 'wb').write(data)

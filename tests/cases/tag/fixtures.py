"""Makes velk-tag's fixtures from a VELK file, by rewriting its metadata bytes directly.

  fixtures.py every IN OUT        adds a PADDING block of 10 bytes after STREAMINFO, an
                                  APPLICATION block "test" with 10 bytes of data, and a block
                                  of type 9 with 5 bytes at the end of the metadata
  fixtures.py bad-comment IN OUT  adds a comment whose value is not UTF-8 to the first
                                  VORBIS_COMMENT block
  fixtures.py second-info IN OUT  a copy of STREAMINFO after it
  fixtures.py info-second IN OUT  the first two blocks swapped (STREAMINFO second)
  fixtures.py long IN OUT         the last block's length pointing past the end of the file
  fixtures.py empty-comments IN OUT COUNT BLOCKS
                                  the VORBIS_COMMENT block replaced by BLOCKS blocks of COUNT
                                  empty comments each (4 bytes a comment in the file)
  fixtures.py vendor IN OUT HEX   the first VORBIS_COMMENT block's vendor string replaced by
                                  the bytes HEX
  fixtures.py paddings IN OUT COUNT LENGTH
                                  COUNT PADDING blocks of LENGTH bytes added after STREAMINFO,
                                  their zeros left as holes in the file
"""
import struct
import sys


def read(path):
    data = open(path, "rb").read()
    assert data[:4] == b"vElK"
    at, blocks = 4, []
    while True:
        header = data[at]
        length = int.from_bytes(data[at + 1:at + 4], "big")
        blocks.append([header & 0x7F, data[at + 4:at + 4 + length]])
        at += 4 + length
        if header & 0x80:
            return blocks, data[at:]


def write(path, blocks, audio, lengths=None):
    """Contents given as an int are that many zeros, skipped over (a hole in the file)."""
    with open(path, "wb") as out:
        out.write(b"vElK")
        for i, (kind, contents) in enumerate(blocks):
            size = contents if isinstance(contents, int) else len(contents)
            length = size if lengths is None or lengths[i] is None else lengths[i]
            out.write(bytes([kind | (0x80 if i == len(blocks) - 1 else 0)]) + length.to_bytes(3, "big"))
            if isinstance(contents, int):
                out.seek(contents, 1)
            else:
                out.write(contents)
        out.write(audio)


def main():
    mode, source, target = sys.argv[1:4]
    blocks, audio = read(source)
    lengths = None
    if mode == "every":
        blocks[1:1] = [[1, bytes(10)], [2, b"test" + bytes(range(10))]]
        blocks.append([9, b"\x01\x02\x03\x04\x05"])
    elif mode == "bad-comment":
        for block in blocks:
            if block[0] == 4:
                contents = block[1]
                vendor, = struct.unpack_from("<I", contents, 0)
                count, = struct.unpack_from("<I", contents, 4 + vendor)
                entry = b"BAD=caf\xe9 \xff"
                block[1] = (contents[:4 + vendor] + struct.pack("<I", count + 1) + contents[8 + vendor:] +
                            struct.pack("<I", len(entry)) + entry)
                break
    elif mode == "second-info":
        blocks.insert(1, list(blocks[0]))
    elif mode == "info-second":
        blocks[0], blocks[1] = blocks[1], blocks[0]
    elif mode == "long":
        lengths = [None] * len(blocks)
        lengths[-1] = len(blocks[-1][1]) + len(audio) + 100
    elif mode == "empty-comments":
        count, copies = int(sys.argv[4]), int(sys.argv[5])
        vendor = b"empty"
        contents = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", count) + bytes(4 * count)
        blocks = [block for block in blocks if block[0] != 4]
        blocks[1:1] = [[4, contents] for _ in range(copies)]
    elif mode == "vendor":
        vendor = bytes.fromhex(sys.argv[4])
        for block in blocks:
            if block[0] == 4:
                contents = block[1]
                length, = struct.unpack_from("<I", contents, 0)
                block[1] = struct.pack("<I", len(vendor)) + vendor + contents[4 + length:]
                break
    elif mode == "paddings":
        count, length = int(sys.argv[4]), int(sys.argv[5])
        blocks[1:1] = [[1, length] for _ in range(count)]
    write(target, blocks, audio, lengths)


main()

"""A whole stream read into a caller's array, the MD5 signature worked out from the array
itself: where the array's bytes are the signature's bytes (16-bit samples into int16, 32-bit
ones into int32, on a little-endian machine), a thread hashes each piece once it is decoded,
beside the decoding of the next. The decoder then keeps no copy of the samples for its own
check, so the read needs little memory beyond the array."""

from __future__ import annotations

import hashlib
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from ._errors import Md5MismatchError

PIECE_BYTES = 1 << 20  # of the array, hashed at a time
NO_SIGNATURE = bytes(16)
# The decoder's threads beyond its MD5 check decode frames ahead, in chunks that would hold
# megabytes beside the array; one thread decoding and this one hashing are about as fast.
DECODER_THREADS = 1
# Any other read into an array: the decoding and its MD5 check, no frames decoded ahead.
MOST_INTO_THREADS = 2


def hashes_array(out, dtype) -> bool:
    """Whether a read of `out` may take the signature from the array (before the stream is
    open: its width is checked by same_form)."""
    return (out is not None and sys.byteorder == "little" and dtype in (np.int16, np.int32)
            and out.flags.c_contiguous and out.flags.writeable)


def same_form(dtype, bits: int) -> bool:
    return (dtype == np.int16 and bits == 16) or (dtype == np.int32 and bits == 32)


def read_hashed(handle, out: np.ndarray, kind: int, scaled: bool, frames: int) -> int:
    """Reads `frames` frames from the start of the stream into `out` (rows of frames) and checks
    them against the stream's signature; the frames read."""
    rows = out.reshape(-1, 1) if out.ndim == 1 else out
    if rows.ndim != 2 or rows.shape[1] != handle.channels:
        raise ValueError(f"out must have one column a channel ({handle.channels})")
    step = max(1, PIECE_BYTES // (handle.channels * out.itemsize))
    signature = hashlib.md5()
    done = 0
    with ThreadPoolExecutor(1) as hasher:
        hashing = None
        while done < frames:
            wanted = min(step, frames - done)
            got = handle._reader.read_into(rows[done:], kind, bool(scaled), wanted)
            if hashing is not None:
                hashing.result()
            # The array's rows as bytes, without a copy (hashlib lets go of the GIL on them).
            hashing = hasher.submit(signature.update, memoryview(rows[done:done + got]).cast("B"))
            done += got
            if got < wanted:
                break
        if hashing is not None:
            hashing.result()
    stored = handle._reader.md5
    whole = handle.frames == 0 or done == handle.frames
    if whole and stored != NO_SIGNATURE and signature.digest() != stored:
        raise Md5MismatchError("MD5 signature mismatch: the decoded audio is not what was encoded")
    return done

"""Read and write VELK lossless audio files as numpy arrays.

The interface follows the common sound-file readers of Python::

    data, rate = velk.read("song.velk")                  # float64, full scale +-1.0
    data, rate = velk.read("song.velk", dtype="int16", start=44100, stop=88200)
    velk.write("copy.velk", data, rate, bits=16, level=8)
    print(velk.info("song.velk"))
    for block in velk.blocks("song.velk", blocksize=4096, overlap=1024): ...
    with velk.VelkFile("song.velk") as f: f.seek(1000); part = f.read(500)

A file is a path or a binary file object (an open file, ``io.BytesIO``, a pipe).
Errors are ``VelkError`` and its subclasses ``NotVelkError``,
``DamagedDataError`` and ``Md5MismatchError``.
"""

from __future__ import annotations

import io
import os
import random
import shutil
import tempfile

import numpy as np

from . import _hashed_read, _velk
from ._errors import DamagedDataError, Md5MismatchError, NotVelkError, VelkError

__all__ = [
    "read", "write", "info", "blocks", "VelkFile", "Info",
    "VelkError", "NotVelkError", "DamagedDataError", "Md5MismatchError",
]

_KINDS = {"float64": 0, "float32": 1, "int32": 2, "int16": 3}
_MAX_THREADS = 64       # the most -j takes
_MAX_AUTO_THREADS = 16  # the most -j 0 picks
_CHUNK = 1 << 16        # frames converted or read at a time when the length is open
_MIN_BITS, _MAX_BITS = 4, 24
# An array for the frames a stream says it holds is made at once up to this size, or up to
# this many times the input's bytes (far beyond any compression of real audio); beyond, the
# frames are read piece by piece and joined.
_TRUSTED_BYTES = 64 << 20
_MOST_EXPANSION = 64

# The mode new files get, as open() would give them: read once, as reading it sets it.
_UMASK = os.umask(0o022)
os.umask(_UMASK)


def _threads(threads: int) -> int:
    """Threads as the program's -j takes them: 0 is the CPUs this process may use (at most 16)."""
    threads = int(threads)
    if threads < 0 or threads > _MAX_THREADS:
        raise ValueError(f"threads must be from 0 to {_MAX_THREADS}, not {threads}")
    if threads:
        return threads
    try:
        available = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        available = os.cpu_count() or 1
    return max(1, min(available, _MAX_AUTO_THREADS))


def _kind(dtype) -> tuple[int, np.dtype]:
    name = np.dtype(dtype).name
    if name not in _KINDS:
        raise ValueError(f"dtype must be one of {', '.join(_KINDS)}, not {name}")
    return _KINDS[name], np.dtype(name)


def _is_path(file) -> bool:
    return isinstance(file, (str, bytes, os.PathLike))


def _input_length(file) -> int | None:
    """The bytes a path or a seekable file object holds from where it stands; None when unknown."""
    try:
        if _is_path(file):
            return os.path.getsize(file)
        if hasattr(file, "seekable") and file.seekable():
            here = file.tell()
            end = file.seek(0, io.SEEK_END)
            file.seek(here)
            return max(0, end - here)
    except (OSError, ValueError):
        pass
    return None


def _open_reader(file, check_md5: bool, threads: int):
    if not _is_path(file):
        if not hasattr(file, "read"):
            raise TypeError("file must be a path or a binary file object")
        return _velk.Reader.from_object(file, bool(check_md5))
    path = os.fsencode(file)
    with open(path, "rb") as handle:  # the usual OSError for a missing or unreadable file
        marker = handle.read(4)
    if marker not in (b"vElK", b"OggS"):
        raise NotVelkError(f"{os.fsdecode(path)}: not a VELK stream: no stream marker at the start")
    return _velk.Reader(path, marker == b"OggS", bool(check_md5), _threads(threads))


class Info:
    """What ``velk.info`` finds in a file's metadata."""

    def __init__(self, reader):
        self.samplerate: int = reader.sample_rate
        self.channels: int = reader.channels
        self.bits_per_sample: int = reader.bits_per_sample
        self.frames: int = reader.frames  # 0 when the stream does not say
        self.duration: float = self.frames / self.samplerate if self.samplerate else 0.0
        self.md5: str = reader.md5.hex()  # all zeros when the stream has no signature
        self.vendor: str = reader.vendor.decode("utf-8", "replace")
        self.tag_list: list[tuple[str, str]] = _tag_pairs(reader.comments)
        self.tags: dict[str, str] = {}
        for name, value in self.tag_list:
            self.tags.setdefault(name, value)
        self.cue_sheet: bool = reader.cue_sheet
        self.applications: int = reader.applications  # APPLICATION blocks
        self.pictures: int = reader.pictures  # PICTURE blocks
        self.ogg: bool = reader.ogg
        self.container: str = "ogg" if self.ogg else "native"

    def __repr__(self) -> str:
        return (f"velk.Info(samplerate={self.samplerate}, channels={self.channels}, "
                f"bits_per_sample={self.bits_per_sample}, frames={self.frames}, "
                f"duration={self.duration:.3f}, md5='{self.md5}', tags={self.tags!r}, "
                f"cue_sheet={self.cue_sheet}, container='{self.container}')")


def _tag_pairs(comments) -> list[tuple[str, str]]:
    pairs = []
    for comment in comments:
        name, _, value = comment.partition(b"=")
        pairs.append((name.decode("ascii", "replace").upper(), value.decode("utf-8", "replace")))
    return pairs


def _comment_entries(tags) -> list[bytes]:
    """NAME=value entries from a mapping (a value may be a list) or from (name, value) pairs."""
    if tags is None:
        return []
    items = tags.items() if hasattr(tags, "items") else tags
    entries = []
    for name, value in items:
        name = str(name)
        if not name or "=" in name or not all(0x20 <= ord(c) <= 0x7D for c in name):
            raise ValueError(f"a tag name must be printable ASCII without '=': {name!r}")
        values = value if isinstance(value, (list, tuple)) else [value]
        for one in values:
            entries.append(name.encode("ascii") + b"=" + str(one).encode("utf-8"))
    return entries


def _where(bad: np.ndarray, offset: int) -> str:
    frame, channel = np.argwhere(bad)[0]
    return f"the first at frame {int(frame) + offset}, channel {int(channel)}"


def _check_samples(data: np.ndarray, bits: int, scaled: bool) -> None:
    """Raises ValueError, saying how many samples and where, unless every sample can be stored."""
    count, first = 0, None
    for at in range(0, len(data), _CHUNK):
        chunk = data[at:at + _CHUNK]
        if chunk.dtype.kind == "f":
            bad = ~((chunk >= -1.0) & (chunk < 1.0))  # NaN included
        elif not scaled:
            bad = (chunk < -(1 << (bits - 1))) | (chunk >= (1 << (bits - 1)))
        else:
            width = chunk.dtype.itemsize * 8
            if bits >= width:
                continue
            bad = (chunk & ((1 << (width - bits)) - 1)) != 0
        found = int(np.count_nonzero(bad))
        if found and first is None:
            first = _where(bad, at)
        count += found
    if not count:
        return
    if data.dtype.kind == "f":
        raise ValueError(f"{count} samples are outside [-1.0, 1.0), {first}: scale or clip them first")
    if not scaled:
        raise ValueError(f"{count} samples do not fit {bits} bits, {first}")
    raise ValueError(f"{count} samples have bits set below the {bits}-bit width, {first}: they would be lost "
                     f"(pass scaled=False if the values are already {bits}-bit)")


def _stored(chunk: np.ndarray, bits: int, scaled: bool) -> np.ndarray:
    """The chunk as the stream stores it: C-contiguous int32 values of `bits` bits."""
    if chunk.dtype.kind == "f":
        full = float(1 << (bits - 1))
        values = np.floor(chunk.astype(np.float64) * full + 0.5)
        return np.ascontiguousarray(np.minimum(values, full - 1), dtype=np.int32)
    values = chunk.astype(np.int32, copy=False)
    if scaled:
        width = chunk.dtype.itemsize * 8
        values = values >> (width - bits) if bits < width else values << (bits - width)
    return np.ascontiguousarray(values, dtype=np.int32)


def _samples_and_bits(data, bits, scaled: bool) -> tuple[np.ndarray, int]:
    data = np.asarray(data)
    if data.ndim == 1:
        data = data.reshape(-1, 1)
    if data.ndim != 2 or data.shape[1] < 1:
        raise ValueError("data must be a 1-D array (one channel) or 2-D with one column a channel")
    if data.dtype.kind == "f":
        if bits is None:
            raise ValueError("bits must be given for float data (the width to store it in)")
        if not scaled:
            raise ValueError("scaled=False takes integer samples")
    elif data.dtype == np.int16:
        bits = 16 if bits is None else bits
    elif data.dtype == np.int32:
        if bits is None:
            raise ValueError("bits must be given for int32 data (4 to 24)")
    else:
        raise ValueError(f"data must be int16, int32, float32 or float64, not {data.dtype}")
    bits = int(bits)
    if not _MIN_BITS <= bits <= _MAX_BITS:
        raise ValueError(f"bits must be from {_MIN_BITS} to {_MAX_BITS}, not {bits}")
    return data, bits


class _Output:
    """Where an encoding goes: a temporary file beside the path (renamed over it at the end), or
    a temporary file copied into a file object or a path that is not a regular file."""

    def __init__(self, file, in_place: bool = False):
        self.file = file
        self.path = os.fsencode(file) if _is_path(file) else None
        if in_place and self.path is not None:
            # The caller stages the file itself (velk.batch): written under its own name.
            self.temporary, self.rename = self.path, False
            return
        direct = self.path is not None and (not os.path.exists(self.path) or os.path.isfile(self.path))
        folder = (os.path.dirname(self.path) or b".") if direct else None
        # Named after the file, so that what a killed process leaves is easy to tell and clear.
        name = os.path.basename(self.path) if direct else b"velk"
        descriptor, self.temporary = tempfile.mkstemp(prefix=b"." + name + b".", suffix=b".velk-part", dir=folder)
        os.close(descriptor)
        self.rename = direct

    def commit(self) -> None:
        if self.temporary == self.path:
            return
        if self.rename:
            os.chmod(self.temporary, 0o666 & ~_UMASK)
            os.replace(self.temporary, self.path)
            return
        try:
            with open(self.temporary, "rb") as source:
                if self.path is not None:
                    with open(self.path, "wb") as target:
                        shutil.copyfileobj(source, target)
                else:
                    shutil.copyfileobj(source, self.file)
                    if hasattr(self.file, "flush"):
                        self.file.flush()
        finally:
            self.discard()

    def discard(self) -> None:
        try:
            os.unlink(self.temporary)
        except FileNotFoundError:
            pass


class VelkFile:
    """A VELK file open for reading (mode 'r') or writing (mode 'w').

    Reading: ``read``, ``seek``, ``tell``, ``blocks`` and the stream's ``frames``,
    ``samplerate``, ``channels``, ``bits_per_sample``, ``tags`` (a dict of the
    first value of each name), ``tag_list``, ``md5`` and ``ogg``. Reading from the
    first frame to the last checks the MD5 signature unless ``check_md5=False``.

    Writing: ``write`` with the settings given here (``samplerate`` and
    ``bits`` are needed; ``channels`` may come from the first data). The file is
    complete, under its name, once ``close`` returns; until then it is a
    temporary file beside it.
    """

    def __init__(self, file, mode: str = "r", samplerate: int | None = None, channels: int | None = None,
                 bits: int | None = None, level: int = 5, extra: int = 0, tags=None, ogg: bool = False,
                 threads: int = 0, check_md5: bool = True, frames: int | None = None,
                 serial_number: int | None = None, verify: bool = False, _in_place: bool = False):
        if mode not in ("r", "w", "rb", "wb"):
            raise ValueError(f"mode must be 'r' or 'w', not {mode!r}")
        self.mode = mode[0]
        self.closed = False
        self._reader = None
        self._writer = None
        self._output = None
        if self.mode == "r":
            self._input_bytes = _input_length(file)
            self._reader = _open_reader(file, check_md5, threads)
            self.samplerate = self._reader.sample_rate
            self.channels = self._reader.channels
            self.bits_per_sample = self._reader.bits_per_sample
            self.frames = self._reader.frames
            self.md5 = self._reader.md5.hex()
            self.tag_list = _tag_pairs(self._reader.comments)
            self.ogg = self._reader.ogg
            self.tags = {}
            for name, value in self.tag_list:
                self.tags.setdefault(name, value)
            return
        if samplerate is None:
            raise ValueError("samplerate must be given for writing")
        if not 0 <= int(level) <= 8:
            raise ValueError(f"level must be from 0 to 8, not {level}")
        if not 0 <= int(extra) <= 6:
            raise ValueError(f"extra must be from 0 to 6, not {extra}")
        self.samplerate = int(samplerate)
        self.channels = None if channels is None else int(channels)
        self.bits_per_sample = None if bits is None else int(bits)
        self.frames = 0
        self.ogg = bool(ogg)
        self.tag_list = [tuple(entry.decode("utf-8").split("=", 1)) for entry in _comment_entries(tags)]
        self.tags = dict(self.tag_list)
        self._settings = dict(level=int(level), extra=int(extra), verify=bool(verify), ogg=bool(ogg),
                              serial_number=random.getrandbits(31) if serial_number is None else int(serial_number),
                              threads=_threads(threads), total_frames=int(frames or 0),
                              comments=_comment_entries(tags))
        self._file = file
        self._in_place = _in_place

    # ---- reading ----

    def _need(self, mode: str):
        if self.closed:
            raise ValueError("I/O operation on a closed file")
        if self.mode != mode:
            raise io.UnsupportedOperation("not open for " + ("reading" if mode == "r" else "writing"))

    def tell(self) -> int:
        """The frame the next read starts at, or the frames written so far."""
        if self.closed:
            raise ValueError("I/O operation on a closed file")
        return self._reader.tell() if self.mode == "r" else self.frames

    def seek(self, frames: int, whence: int = io.SEEK_SET) -> int:
        """Moves to a frame (from the start, the current frame or the end) and returns it.

        Exact to the sample through the seek table. Input that cannot be sought
        in (a pipe) is read forward; going back there raises VelkError."""
        self._need("r")
        base = {io.SEEK_SET: 0, io.SEEK_CUR: self._reader.tell(), io.SEEK_END: self.frames}[whence]
        target = base + int(frames)
        if target < 0 or (self.frames and target > self.frames):
            raise ValueError(f"frame {target} is outside the stream (0 to {self.frames})")
        self._reader.seek(target)
        return target

    def read(self, frames: int = -1, dtype="float64", always_2d: bool = False, out: np.ndarray | None = None,
             scaled: bool = True) -> np.ndarray:
        """Reads up to `frames` frames (all that are left for -1) as an array of rows of frames.

        Mono comes as a 1-D array unless always_2d. With `out`, the frames go into
        it (at most its length) and the part filled is returned. Floats take full
        scale to +-1.0; integers take full scale to theirs (16-bit read as int32 is
        shifted left by 16). scaled=False gives the stored values as they are."""
        self._need("r")
        kind, dtype = _kind(dtype if out is None else out.dtype)
        if not scaled and dtype == np.int16 and self.bits_per_sample > 16:
            raise ValueError(f"{self.bits_per_sample}-bit samples do not fit int16 unscaled")
        frames = int(frames)
        left = self.frames - self._reader.tell() if self.frames else None
        if out is not None:
            frames = len(out) if frames < 0 else min(frames, len(out))
        elif frames < 0:
            if left is None:
                return self._read_open_ended(kind, dtype, always_2d, scaled)
            frames = left
        if left is not None:
            frames = max(0, min(frames, left))
        if out is None and not self._believable(frames, dtype):
            return self._read_open_ended(kind, dtype, always_2d, scaled, frames)
        target = out if out is not None else np.empty((frames, self.channels), dtype)
        rows = target.reshape(-1, 1) if target.ndim == 1 else target
        if rows.ndim != 2 or rows.shape[1] != self.channels:
            raise ValueError(f"out must have one column a channel ({self.channels})")
        got = self._reader.read_into(rows, kind, bool(scaled), frames)
        if out is not None:
            return out[:got]
        data = target[:got]
        return data if always_2d or self.channels > 1 else data.reshape(-1)

    def _believable(self, frames: int, dtype: np.dtype) -> bool:
        """Whether an array of `frames` frames may be made before they are decoded. A length
        from STREAMINFO is only what the stream says: far more audio than its bytes could
        plausibly hold is read piece by piece instead, so that a damaged or hostile header
        cannot make a huge array, and the array grows with what is really there."""
        wanted = frames * self.channels * dtype.itemsize
        if wanted <= _TRUSTED_BYTES:
            return True
        return self._input_bytes is not None and wanted <= _MOST_EXPANSION * self._input_bytes

    def _read_open_ended(self, kind, dtype, always_2d, scaled, limit=None):
        parts = []
        while limit is None or limit > 0:
            step = _CHUNK if limit is None else min(_CHUNK, limit)
            part = np.empty((step, self.channels), dtype)
            got = self._reader.read_into(part, kind, bool(scaled), step)
            parts.append(part[:got])
            if limit is not None:
                limit -= got
            if got < step:
                break
        data = np.concatenate(parts)
        return data if always_2d or self.channels > 1 else data.reshape(-1)

    def blocks(self, blocksize: int, overlap: int = 0, frames: int = -1, dtype="float64", always_2d: bool = False,
               scaled: bool = True):
        """Yields blocks of `blocksize` frames from the current frame, each beginning `overlap`
        frames before the end of the one before it; the last may be shorter."""
        self._need("r")
        blocksize, overlap = int(blocksize), int(overlap)
        if blocksize <= 0 or not 0 <= overlap < blocksize:
            raise ValueError("blocksize must be positive and overlap from 0 to blocksize - 1")
        left = None if frames < 0 else int(frames)
        previous = None
        while left is None or left > 0:
            fresh = blocksize if previous is None else blocksize - overlap
            if left is not None:
                fresh = min(fresh, left)
            part = self.read(fresh, dtype=dtype, always_2d=True, scaled=scaled)
            if left is not None:
                left -= len(part)
            block = part if previous is None or overlap == 0 else np.concatenate([previous[-overlap:], part])
            if len(part) == 0:
                return
            yield block if always_2d or self.channels > 1 else block.reshape(-1)
            if len(part) < fresh:
                return
            previous = block

    # ---- writing ----

    def write(self, data, scaled: bool = True) -> None:
        """Encodes rows of frames: int16 (16-bit unless bits says otherwise), int32 (with bits,
        full scale of 32 bits unless scaled=False) or floats in [-1, 1) (with bits). Samples that
        cannot be stored (floats outside [-1, 1), low bits a narrower width would lose) are a
        ValueError saying how many and where; nothing of that call is written."""
        self._need("w")
        data, bits = _samples_and_bits(data, self.bits_per_sample, scaled)
        if self.channels is None:
            self.channels = data.shape[1]
        if data.shape[1] != self.channels:
            raise ValueError(f"data has {data.shape[1]} channels, the file {self.channels}")
        if self.bits_per_sample is None:
            self.bits_per_sample = bits
        _check_samples(data, bits, scaled)
        writer = self._start_writer()
        direct = data.dtype == np.int32 and not scaled and data.flags.c_contiguous
        try:
            if direct:
                writer.write(data)
            else:
                for at in range(0, len(data), _CHUNK):
                    writer.write(_stored(data[at:at + _CHUNK], bits, scaled))
        except BaseException:
            self._abandon()
            raise
        self.frames += len(data)

    def _write_wave(self, path, offset: int, frames: int, container: int, bits: int) -> str:
        """Encodes the samples of a WAVE file's data chunk (`frames` frames of `container`-bit
        samples holding `bits` bits, from byte `offset`), read by the extension straight from
        the file: none passes through Python. "" when all were encoded, else why the data could
        not be taken."""
        self._need("w")
        writer = self._start_writer()
        try:
            error = writer.write_wave(os.fsencode(path), offset, frames, container, bits)
        except BaseException:
            self._abandon()
            raise
        self.frames = writer.frames_written
        return error

    def _start_writer(self):
        if self._writer is None:
            if self.channels is None:
                raise ValueError("channels must be given (or come from data) before the file is complete")
            if self.bits_per_sample is None:
                raise ValueError("bits must be given for writing")
            self._output = _Output(self._file, self._in_place)
            try:
                self._writer = _velk.Writer(self._output.temporary, self.channels, self.samplerate,
                                            self.bits_per_sample, **self._settings)
            except BaseException:
                self._output.discard()
                self._output = None
                raise
        return self._writer

    def _abandon(self):
        self._writer = None
        if self._output is not None:
            self._output.discard()
            self._output = None
        self.closed = True

    # ---- both ----

    def close(self) -> None:
        """Ends reading, or completes the file written (and puts it under its name)."""
        if self.closed:
            return
        if self.mode == "r":
            self.closed = True
            self._reader.close()
            return
        try:
            writer = self._start_writer()
            writer.close()
            self._output.commit()
        except BaseException:
            self._abandon()
            raise
        self._writer = None
        self._output = None
        self.closed = True

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is not None and self.mode == "w":
            self._abandon()  # an exception inside the block leaves no file
        else:
            self.close()

    def __del__(self):
        if getattr(self, "mode", None) == "w" and not getattr(self, "closed", True):
            self._abandon()

    def __repr__(self) -> str:
        return (f"velk.VelkFile(mode='{self.mode}', samplerate={self.samplerate}, channels={self.channels}, "
                f"bits_per_sample={self.bits_per_sample}, frames={self.frames}, closed={self.closed})")


def _span(file_frames: int, frames: int, start: int, stop: int | None) -> tuple[int, int]:
    """The first frame and the count of a read, with negative start and stop from the end."""
    if start < 0:
        start += file_frames
    if stop is not None and stop < 0:
        stop += file_frames
    if start < 0 or (file_frames and start > file_frames):
        raise ValueError(f"start {start} is outside the stream (0 to {file_frames})")
    if frames >= 0 and stop is not None:
        raise ValueError("give frames or stop, not both")
    if stop is not None:
        frames = max(0, stop - start)
    return start, frames


def read(file, frames: int = -1, start: int = 0, stop: int | None = None, dtype="float64",
         always_2d: bool = False, out: np.ndarray | None = None, threads: int = 0, scaled: bool = True,
         check_md5: bool = True) -> tuple[np.ndarray, int]:
    """Reads a file into an array and returns it with the sample rate: ``(data, samplerate)``.

    `start`, `stop` and `frames` choose the frames (negative `start` and `stop` count
    from the end); the seek is exact to the sample. A read of the whole file checks the
    MD5 signature unless check_md5 is false. See VelkFile.read for dtype, always_2d,
    out and scaled. `threads` is as velk's -j (0: the CPUs available); a read into `out`
    takes at most two (the decoding and the MD5 check), and a whole 16-bit stream read into
    an int16 `out` (or 32-bit into int32) is decoded on one thread while another checks the
    signature from the array itself: a read into `out` needs little memory beyond it."""
    _threads(threads)  # refused as ever, whichever way the read goes
    whole_into = (check_md5 and int(start) == 0 and stop is None and int(frames) < 0 and _is_path(file)
                  and _hashed_read.hashes_array(out, out.dtype if out is not None else None))
    if whole_into:
        # The signature from the caller's array: the decoder keeps no copy for its own check.
        with VelkFile(file, threads=_hashed_read.DECODER_THREADS, check_md5=False) as handle:
            if handle.frames and len(out) >= handle.frames and _hashed_read.same_form(out.dtype, handle.bits_per_sample):
                kind, _ = _kind(out.dtype)
                got = _hashed_read.read_hashed(handle, out, kind, scaled, handle.frames)
                return out[:got], handle.samplerate
    if out is not None:
        # Beyond the MD5 check's thread, the decoder's frames decoded ahead would hold
        # megabytes beside the caller's array.
        threads = min(_threads(threads), _hashed_read.MOST_INTO_THREADS)
    with VelkFile(file, threads=threads, check_md5=check_md5) as handle:
        start, frames = _span(handle.frames, int(frames), int(start), stop)
        if start:
            handle.seek(start)
        data = handle.read(frames, dtype=dtype, always_2d=always_2d, out=out, scaled=scaled)
        return data, handle.samplerate


def write(file, data, samplerate: int, bits: int | None = None, level: int = 5, extra: int = 0, tags=None,
          ogg: bool = False, threads: int = 0, scaled: bool = True, serial_number: int | None = None,
          verify: bool = False) -> None:
    """Encodes an array into a file, byte for byte as ``velk -LEVEL`` encodes the same samples.

    `data` is 1-D (mono) or rows of frames: int16 (16-bit), int32 with `bits` from 4 to 24
    (refused if low bits would be lost, unless scaled=False: the values are then stored as
    they are), or floats in [-1, 1) with `bits`. `extra` is -x, `tags` a mapping (a value may
    be a list) or (name, value) pairs, `ogg` writes the stream in Ogg (with `serial_number`,
    random by default, as the program's). A path is written under a temporary name and
    renamed once complete."""
    samples = np.asarray(data)
    rows = samples.reshape(-1, 1) if samples.ndim == 1 else samples
    handle = VelkFile(file, "w", samplerate=samplerate, channels=rows.shape[1] if rows.ndim == 2 else None,
                      bits=bits, level=level, extra=extra, tags=tags, ogg=ogg, threads=threads,
                      frames=len(rows), serial_number=serial_number, verify=verify)
    with handle:
        handle.write(samples, scaled=scaled)


def info(file) -> Info:
    """The stream's format and metadata (see Info), from its metadata blocks alone."""
    reader = _open_reader(file, False, 1)
    try:
        return Info(reader)
    finally:
        reader.close()


def blocks(file, blocksize: int, overlap: int = 0, frames: int = -1, dtype="float64", always_2d: bool = False,
           start: int = 0, stop: int | None = None, threads: int = 0, scaled: bool = True, check_md5: bool = True):
    """Yields the file's frames in blocks of `blocksize`, each overlapping the one before by
    `overlap` frames (see VelkFile.blocks), from `start` to `stop`."""
    with VelkFile(file, threads=threads, check_md5=check_md5) as handle:
        start, frames = _span(handle.frames, int(frames), int(start), stop)
        if start:
            handle.seek(start)
        yield from handle.blocks(blocksize, overlap, frames, dtype=dtype, always_2d=always_2d, scaled=scaled)

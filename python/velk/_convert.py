"""One file of a batch conversion, as a worker runs it: encode a WAVE file, decode or test a
VELK file, or encode a VELK file again. The output is written under a staging name beside
its place, verified (the decoded audio's MD5 equals the source audio's), and only then
renamed into place. The result is one manifest row; a failure is a row with its reason, never
an exception."""

from __future__ import annotations

import os
import time
from pathlib import Path

from . import VelkError, VelkFile, info
from ._wave import PAD, Signature, WaveError, WaveReader, wave_header, wave_samples

CHUNK = 1 << 16  # frames at a time
NO_SIGNATURE = "0" * 32
MODES = ("encode", "decode", "test", "reencode")


class ConversionError(Exception):
    """A file that cannot be converted faithfully; the text says why."""


def staging_path(target: Path) -> Path:
    return target.parent / f".{target.name}.velk-stage"


def clear_leftovers(target: Path) -> None:
    """Removes what an earlier attempt at this output left (a worker killed mid-file)."""
    try:
        staging_path(target).unlink()
    except FileNotFoundError:
        pass


def decode_through(path, threads: int) -> tuple[int, str]:
    """Decodes the whole stream with its MD5 check; its length and signature. The samples are
    dropped where they are decoded."""
    with VelkFile(path, threads=threads) as stream:
        frames = 0
        while True:
            got = stream._reader.skip(CHUNK)
            frames += got
            if got < CHUNK:
                break
        if stream.frames and frames != stream.frames:
            raise ConversionError(f"{frames} frames decoded of {stream.frames}")
        return frames, stream.md5


def verify_stream(path, frames: int, md5: str, threads: int) -> None:
    """The stream at `path` decodes, MD5-checked, to `frames` frames whose signature is `md5`."""
    decoded, stored = decode_through(path, threads)
    if stored != md5:
        raise ConversionError(f"the output's MD5 signature {stored} is not the source audio's {md5}")
    if decoded != frames:
        raise ConversionError(f"the output holds {decoded} frames, the source {frames}")


def verify_threads(options: dict) -> int:
    """The threads a verifying decode uses: as given, or else at least two, so that the MD5
    check runs beside the decoding."""
    return options.get("verify_threads") or max(options["threads"], 2)


def encode(source: Path, target: Path, options: dict, written) -> dict:
    # The extension reads the samples straight from the file into the encoder. The signature
    # the encoder stores is the MD5 of exactly the samples it was given, the source audio's:
    # the verifying decode checks the output's decoded audio against it.
    with WaveReader(source) as wave:
        pass  # the header: where the samples are and what they are
    stage = staging_path(target)
    with VelkFile(stage, "w", samplerate=wave.sample_rate, channels=wave.channels, bits=wave.bits,
                  level=options["level"], extra=options["extra"], ogg=options["ogg"], threads=options["threads"],
                  frames=wave.frames, _in_place=True) as out:
        error = out._write_wave(source, wave.data_offset, wave.frames, wave.container, wave.bits)
        if error:
            raise WaveError(error)
    written()
    decoded, md5 = decode_through(stage, verify_threads(options))
    if md5 == NO_SIGNATURE:
        raise ConversionError("the output has no MD5 signature of the source audio to verify against")
    if decoded != wave.frames:
        raise ConversionError(f"the output holds {decoded} frames, the source {wave.frames}")
    return dict(samples=wave.frames, md5=md5)


def reencode(source: Path, target: Path, options: dict, written) -> dict:
    found = info(source)
    if found.cue_sheet or found.applications or found.pictures:
        raise ConversionError("it has a cue sheet, pictures or APPLICATION blocks, which this conversion does not "
                              "carry over (velk -f keeps them)")
    stage = staging_path(target)
    with VelkFile(source, threads=options["threads"]) as stream:
        with VelkFile(stage, "w", samplerate=stream.samplerate, channels=stream.channels,
                      bits=stream.bits_per_sample, level=options["level"], extra=options["extra"],
                      tags=stream.tag_list, ogg=options["ogg"], threads=options["threads"],
                      frames=stream.frames, _in_place=True) as out:
            frames = 0
            while True:
                values = stream.read(CHUNK, dtype="int32", scaled=False, always_2d=True)
                out.write(values, scaled=False)
                frames += len(values)
                if len(values) < CHUNK:
                    break
        md5 = stream.md5  # the source was MD5-checked by the read to its end
    if md5 == NO_SIGNATURE:
        raise ConversionError("the source has no MD5 signature to verify the output against")
    written()
    verify_stream(stage, frames, md5, verify_threads(options))
    return dict(samples=frames, md5=md5)


def wave_audio_signature(path, bits: int) -> tuple[int, str]:
    """The frames of a WAVE file decode wrote and the signature of its audio at the stream's
    width `bits` (widths between whole bytes are left-justified in the file)."""
    with WaveReader(path) as wave:
        signature = Signature(bits)
        shift = wave.bits - bits
        if shift < 0:
            raise ConversionError(f"the WAVE file holds {wave.bits}-bit samples, the stream {bits}-bit ones")
        while True:
            values = wave.read(CHUNK)
            if not len(values):
                break
            signature.add(values >> shift)
        return wave.frames, signature.hex()


def decode(source: Path, target: Path, options: dict, written) -> dict:
    stage = staging_path(target)
    with VelkFile(source, threads=options["threads"]) as stream:
        bits, channels = stream.bits_per_sample, stream.channels
        if stream.md5 == NO_SIGNATURE:
            raise ConversionError("the stream has no MD5 signature to verify the output against")
        frames = 0
        with open(stage, "wb") as out:
            out.write(wave_header(channels, stream.samplerate, bits, stream.frames))
            while True:
                values = stream.read(CHUNK, dtype="int32", scaled=False, always_2d=True)
                out.write(wave_samples(values, bits))
                frames += len(values)
                if len(values) < CHUNK:
                    break
            if (frames * channels * ((bits + 7) // 8)) & 1:
                out.write(PAD)
            if frames != stream.frames:  # a stream that did not say its length
                out.seek(0)
                out.write(wave_header(channels, stream.samplerate, bits, frames))
            out.flush()
            os.fsync(out.fileno())
        md5 = stream.md5
    # The file as written, read back: its audio must be the stream's.
    written()
    frames_read, signature = wave_audio_signature(stage, bits)
    if signature != md5 or frames_read != frames:
        raise ConversionError(f"the WAVE file written holds audio of MD5 {signature}, the stream's is {md5}")
    return dict(samples=frames, md5=md5)


def test(source: Path, target, options: dict, written) -> dict:
    frames, md5 = decode_through(source, max(options["threads"], 2))
    return dict(samples=frames, md5=md5)


WORK = {"encode": encode, "decode": decode, "test": test, "reencode": reencode}


def output_signature(mode: str, source: Path, target: Path | None) -> str | None:
    """The MD5 of the audio the output holds now (for test, the source's signature)."""
    try:
        if mode == "test":
            return info(source).md5
        if target is None or not target.exists():
            return None
        if mode == "decode":
            return wave_audio_signature(target, info(source).bits_per_sample)[1]
        return info(target).md5
    except (VelkError, WaveError, ConversionError, OSError, ValueError):
        return None


def done_before(mode: str, source: Path, target: Path | None, previous: dict | None) -> bool:
    """The manifest's row says this file was done, the source is the size it was, and the output
    is there with the size and the MD5 the row names."""
    if not previous or previous.get("status") not in ("ok", "skipped"):
        return False
    try:
        if os.path.getsize(source) != previous.get("bytes_in"):
            return False
        if target is not None and os.path.getsize(target) != previous.get("bytes_out"):
            return False
    except OSError:
        return False
    return output_signature(mode, source, target) == previous.get("md5")


def convert_one(mode: str, source: str, target: str | None, relative: str, options: dict,
                previous: dict | None = None, written=None) -> dict:
    """Converts one file and returns its manifest row. `written` is called once the output is
    written, before it is verified (velk.batch lets the worker start its next file there)."""
    started = time.monotonic()
    source_path = Path(source)
    target_path = Path(target) if target else None
    row = dict(path=relative, status="failed", samples=0, bytes_in=0, bytes_out=0, md5="", seconds=0.0, error="")
    try:
        row["bytes_in"] = os.path.getsize(source_path)
        if not options.get("force") and done_before(mode, source_path, target_path, previous):
            row.update({k: previous[k] for k in ("samples", "bytes_out", "md5")}, status="skipped")
            return row
        if target_path is not None:
            target_path.parent.mkdir(parents=True, exist_ok=True)
            clear_leftovers(target_path)
        try:
            row.update(WORK[mode](source_path, target_path, options, written or (lambda: None)))
            if target_path is not None:
                stage = staging_path(target_path)
                row["bytes_out"] = os.path.getsize(stage)
                os.replace(stage, target_path)
            row["status"] = "ok"
        finally:
            if target_path is not None:
                clear_leftovers(target_path)
    except (VelkError, WaveError, ConversionError, OSError, ValueError) as error:
        row["error"] = f"{type(error).__name__}: {error}"
    except Exception as error:  # anything else is one failed file too, not a failed run
        row["error"] = f"{type(error).__name__}: {error}"
    row["seconds"] = round(time.monotonic() - started, 3)
    return row

"""Batch conversion of whole trees of files on Dask distributed.

    python3 -m velk.batch {encode,decode,test,reencode} SRC [DST] [options]
        [--scheduler ADDRESS] [--workers N] [--manifest FILE]

encode turns every .wav file under SRC into a .velk (or with --ogg an .ogg) file at the same
place under DST; decode turns .velk and .ogg files into .wav files; test decodes them and
checks their MD5 signatures; reencode encodes VELK files again with new settings. There is
one task per file, run by the library in a worker process; every output is written under a
staging name, verified (its decoded audio's MD5 equals the source audio's) and only then
renamed into place.

Without --scheduler a local cluster of worker processes runs the work (--workers N, the CPUs
available by default); with an address, an existing cluster whose workers see the same file
system under the same paths. Every result is a JSON line in the manifest (by default
DST/velk-batch.jsonl); a rerun skips the files that it and an MD5 check of the output show as
done. The exit status is 0 only when every file succeeded.

The same work from Python: ``velk.batch.run("encode", "wav/", "velk/", level=8)``.
"""

from __future__ import annotations

import argparse
import json
import logging
import os
import sys
import threading
import time
import uuid
from contextlib import contextmanager, nullcontext
from dataclasses import dataclass, field
from pathlib import Path

from ._convert import MODES
from ._task import available_cpus, convert_task

MANIFEST_NAME = "velk-batch.jsonl"
SOURCE_SUFFIXES = {"encode": (".wav",), "decode": (".velk", ".ogg"), "test": (".velk", ".ogg"),
                   "reencode": (".velk", ".ogg")}


@dataclass
class BatchResult:
    """The rows of a run, one a file, in the order they completed."""

    rows: list = field(default_factory=list)

    @property
    def ok(self) -> bool:
        return all(row["status"] in ("ok", "skipped") for row in self.rows)

    def count(self, status: str) -> int:
        return sum(row["status"] == status for row in self.rows)


def find_sources(mode: str, source: Path) -> list[Path]:
    """The files under `source` that `mode` takes, in a stable order (a file: itself)."""
    if source.is_file():
        return [source]
    suffixes = SOURCE_SUFFIXES[mode]
    found = []
    for folder, folders, files in os.walk(source):
        folders.sort()
        for name in sorted(files):
            if name.lower().endswith(suffixes) and not name.startswith("."):
                found.append(Path(folder) / name)
    return found


def target_for(mode: str, source_root: Path, target_root: Path | None, source: Path, ogg: bool) -> Path | None:
    if mode == "test":
        return None
    relative = source.relative_to(source_root) if source != source_root else Path(source.name)
    suffix = {"decode": ".wav"}.get(mode, ".ogg" if ogg else ".velk")
    return target_root / relative.with_suffix(suffix)


def read_manifest(path: Path) -> dict:
    """The last row of every file in a manifest (none when there is no manifest yet)."""
    rows = {}
    try:
        with open(path, encoding="utf-8") as manifest:
            for line in manifest:
                try:
                    row = json.loads(line)
                except ValueError:
                    continue  # a line a killed run left half written
                if isinstance(row, dict) and "path" in row:
                    rows[row["path"]] = row
    except FileNotFoundError:
        pass
    return rows


def _size(value: float) -> str:
    for unit in ("B", "kB", "MB", "GB", "TB"):
        if value < 1000 or unit == "TB":
            return f"{value:.1f} {unit}" if unit != "B" else f"{int(value)} B"
        value /= 1000
    return ""


def _time_left(elapsed: float, fraction: float) -> str:
    """At the pace so far; unknown until a hundredth of the bytes is done."""
    if fraction < 0.01:
        return "--:--"
    hours, rest = divmod(int(elapsed * (1 - fraction) / fraction + 0.5), 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{hours}:{minutes:02d}:{seconds:02d}" if hours else f"{minutes}:{seconds:02d}"


class Progress:
    """One line on a terminal: files and bytes done, and the time left at the pace so far."""

    def __init__(self, files: int, total_bytes: int, stream=sys.stderr):
        self.files, self.total_bytes, self.stream = files, max(total_bytes, 1), stream
        self.done_files = self.done_bytes = 0
        self.started = time.monotonic()

    def update(self, row: dict) -> None:
        self.done_files += 1
        self.done_bytes += row.get("bytes_in", 0)
        elapsed = time.monotonic() - self.started
        fraction = min(self.done_bytes / self.total_bytes, 1.0)
        width = 30
        bar = "#" * int(width * fraction) + "." * (width - int(width * fraction))
        self.stream.write(f"\r[{bar}] {self.done_files}/{self.files} files, {_size(self.done_bytes)} of "
                          f"{_size(self.total_bytes)}, {_time_left(elapsed, fraction)} left ")
        self.stream.flush()

    def end(self) -> None:
        self.stream.write("\n")
        self.stream.flush()


@contextmanager
def _local_settings():
    """Dask's settings for a local cluster, for as long as it runs (its nannies read them again
    to bring back a worker that died)."""
    import dask
    import distributed  # noqa: F401  (its defaults join Dask's settings)

    # Dask starts workers with a fixed malloc trim threshold, which also fixes the size above
    # which glibc maps every allocation afresh: each chunk of samples would then cost page
    # faults (a third more time a file). The workers keep glibc's adaptive defaults.
    environ = {name: value for name, value in dask.config.get("distributed.nanny.pre-spawn-environ").items()
               if not name.startswith("MALLOC_")}
    with dask.config.set({
        "distributed.nanny.pre-spawn-environ": environ,
        # Every task goes to a worker at once: with the scheduler's queue a worker asked for its
        # next file only when one was done, a round trip (milliseconds) a file.
        "distributed.scheduler.worker-saturation": "inf",
        # Workers forked from one process that has imported Dask and numpy start in a fraction
        # of the time that each importing them afresh takes.
        "distributed.worker.multiprocessing-method": "forkserver",
    }):
        yield


def _start_forking_workers() -> None:
    """Starts the process the local cluster's workers are forked from, with Dask, numpy and the
    task's modules imported once, while this process imports Dask itself."""
    import multiprocessing.forkserver

    multiprocessing.forkserver.set_forkserver_preload(["distributed", "numpy", "velk._task"])
    threading.Thread(target=multiprocessing.forkserver.ensure_running, daemon=True).start()


def _client(scheduler: str | None, workers: int | None):
    from distributed import Client, LocalCluster

    if scheduler:
        return Client(scheduler), None
    # No dashboard, and the scheduler's HTTP routes on a free port of this machine only. What
    # goes wrong with a file is in its row; the workers' own messages (a heartbeat that meets
    # the cluster closing) would only clutter the terminal.
    cluster = LocalCluster(n_workers=workers or available_cpus(), threads_per_worker=1, processes=True,
                           host="127.0.0.1", dashboard_address=None,
                           scheduler_kwargs={"dashboard": False, "dashboard_address": "127.0.0.1:0"},
                           silence_logs=logging.CRITICAL)
    return Client(cluster), cluster


def _files_at_once(client) -> dict:
    """The tasks the cluster's workers run at once, by host."""
    hosts = {}
    for worker in client.scheduler_info()["workers"].values():
        hosts[worker["host"]] = hosts.get(worker["host"], 0) + worker["nthreads"]
    return hosts


def run(mode: str, source, target=None, *, level: int = 5, extra: int = 0, ogg: bool = False, threads: int = 1,
        force: bool = False, scheduler: str | None = None, workers: int | None = None, manifest=None,
        progress: bool | None = None, on_result=None, client=None) -> BatchResult:
    """Converts every file under `source` (see the module's text) and returns the rows.

    `level`, `extra` and `ogg` are velk's -0..-8, -x and --ogg; `threads` the library threads
    each file uses (1: the workers are the parallelism). `force` converts files the manifest
    shows as done. `progress` shows the bar (by default on a terminal); `on_result` is called
    with every row as it comes. `client` uses a Dask client already made."""
    if mode not in MODES:
        raise ValueError(f"mode must be one of {', '.join(MODES)}")
    source_root = Path(source).resolve()
    target_root = Path(target).resolve() if target is not None else None
    if mode != "test" and target_root is None:
        raise ValueError(f"{mode} needs a destination folder")
    if not source_root.exists():
        raise FileNotFoundError(f"{source}: no such file or folder")
    if manifest is None and target_root is not None:
        manifest = target_root / MANIFEST_NAME
    manifest_path = Path(manifest).resolve() if manifest is not None else None
    previous = {} if manifest_path is None else read_manifest(manifest_path)
    options = dict(level=int(level), extra=int(extra), ogg=bool(ogg), threads=int(threads), force=bool(force))
    if not 0 <= options["level"] <= 8:
        raise ValueError("level must be from 0 to 8")

    sources = find_sources(mode, source_root)
    root = source_root if source_root.is_dir() else source_root.parent
    jobs = []
    for path in sources:
        relative = str(path.relative_to(root))
        destination = target_for(mode, root, target_root, path, ogg) if target_root is not None else None
        jobs.append((str(path), str(destination) if destination else None, relative))

    if progress is None:
        progress = sys.stderr.isatty()
    bar = Progress(len(jobs), sum(os.path.getsize(job[0]) for job in jobs)) if progress and jobs else None
    result = BatchResult()
    if target_root is not None:
        target_root.mkdir(parents=True, exist_ok=True)
    local = client is None and not scheduler
    if local:
        _start_forking_workers()
    with (_local_settings() if local else nullcontext()):
        _run_on(client, scheduler, workers, mode, jobs, options, previous, manifest_path, bar, result, on_result)
    return result


def _run_on(client, scheduler, workers, mode, jobs, options, previous, manifest_path, bar, result, on_result):
    own_client, cluster = (None, None) if client is not None else _client(scheduler, workers)
    client = client or own_client
    run_id = uuid.uuid4().hex[:8]
    try:
        from distributed import as_completed

        hosts = _files_at_once(client)
        futures = {}
        for index, (path, destination, relative) in enumerate(jobs):
            future = client.submit(convert_task, mode, path, destination, relative, options, previous.get(relative),
                                   hosts, key=f"velk-{mode}-{run_id}-{index}", pure=False)
            futures[future] = relative
        manifest_file = open(manifest_path, "a", encoding="utf-8") if manifest_path is not None else None
        try:
            for future in as_completed(futures):
                try:
                    row = future.result()
                except Exception as error:  # the task was lost too often (workers dying on it)
                    row = dict(path=futures[future], status="failed", samples=0, bytes_in=0, bytes_out=0, md5="",
                               seconds=0.0, error=f"{type(error).__name__}: {error}")
                result.rows.append(row)
                if manifest_file is not None:
                    manifest_file.write(json.dumps(row, ensure_ascii=False) + "\n")
                    manifest_file.flush()
                if bar is not None:
                    bar.update(row)
                if on_result is not None:
                    on_result(row)
        finally:
            if manifest_file is not None:
                manifest_file.close()
    finally:
        if bar is not None:
            bar.end()
        if own_client is not None:
            own_client.close()
        if cluster is not None:
            cluster.close()


def _arguments(argv):
    paragraphs = __doc__.split("\n\n")
    parser = argparse.ArgumentParser(prog="python3 -m velk.batch", description=paragraphs[0],
                                     epilog="\n\n".join(paragraphs[2:]),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=MODES)
    parser.add_argument("source", help="a folder (or one file)")
    parser.add_argument("target", nargs="?", help="the folder the outputs go to (not for test)")
    parser.add_argument("-l", "--level", type=int, default=5, choices=range(9), metavar="0..8",
                        help="compression level, as velk -0 to -8 (default 5)")
    parser.add_argument("-x", "--extra", type=int, default=0, choices=range(7), metavar="0..6",
                        help="extra effort, as velk -x")
    parser.add_argument("--ogg", action="store_true", help="write the streams in Ogg (.ogg)")
    parser.add_argument("-j", "--threads", type=int, default=1,
                        help="library threads a file, as velk -j (default 1; 0: the CPUs available)")
    parser.add_argument("--force", action="store_true", help="convert files the manifest shows as done too")
    parser.add_argument("--scheduler", help="the address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, help="worker processes of the local cluster (default: the CPUs)")
    parser.add_argument("--manifest", help=f"the JSON-lines manifest (default: TARGET/{MANIFEST_NAME})")
    parser.add_argument("--no-progress", action="store_true", help="no progress bar, even on a terminal")
    arguments = parser.parse_args(argv)
    if arguments.mode != "test" and arguments.target is None:
        parser.error(f"{arguments.mode} needs a destination folder")
    if arguments.workers is not None and arguments.workers < 1:
        parser.error("--workers must be at least 1")
    return arguments


def main(argv=None) -> int:
    arguments = _arguments(argv)
    try:
        result = run(arguments.mode, arguments.source, arguments.target, level=arguments.level,
                     extra=arguments.extra, ogg=arguments.ogg, threads=arguments.threads, force=arguments.force,
                     scheduler=arguments.scheduler, workers=arguments.workers, manifest=arguments.manifest,
                     progress=False if arguments.no_progress else None)
    except (OSError, ValueError) as error:
        print(f"velk.batch: {error}", file=sys.stderr)
        return 2
    for row in result.rows:
        if row["status"] == "failed":
            print(f"{row['path']}: {row['error']}", file=sys.stderr)
    print(f"{len(result.rows)} files: {result.count('ok')} done, {result.count('skipped')} skipped (done before), "
          f"{result.count('failed')} failed", file=sys.stderr)
    return 0 if result.ok else 1


if __name__ == "__main__":
    sys.exit(main())

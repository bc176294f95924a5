"""One file of a batch conversion as a task on a Dask worker: the threads it takes, and its
verification beside the worker's next file."""

from __future__ import annotations

import os
import threading

from ._convert import convert_one


def available_cpus() -> int:
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def thread_share(threads: int, files_at_once: int) -> int:
    """The library threads of each of `files_at_once` files run together on one machine: the
    threads asked for, or for 0 an even share of what -j 0 would give one file (the CPUs, at
    most 16), at least one, as velk shares them among files it runs at once."""
    if threads:
        return threads
    return max(1, min(available_cpus(), 16) // max(1, files_at_once))


_verify_slots: dict = {}
_verify_slots_lock = threading.Lock()


def _slots_of(worker) -> threading.Semaphore:
    with _verify_slots_lock:
        slots = _verify_slots.get(worker.address)
        if slots is None:
            slots = _verify_slots[worker.address] = threading.Semaphore(max(1, worker.state.nthreads))
        return slots


def convert_task(mode: str, source: str, target: str | None, relative: str, options: dict, previous, hosts: dict):
    """One file, as a task on a Dask worker. Once its output is written the task leaves the
    worker's pool to verify it, so the worker starts its next file meanwhile; a worker verifies
    at most one file a thread of its own at a time, so the work in hand stays bounded."""
    from distributed import get_worker, secede

    worker = get_worker()
    options = dict(options)
    options["threads"] = thread_share(options["threads"], hosts.get(worker.ip) or worker.state.nthreads)
    # Beside an encoding, a verification takes at most two threads (the MD5 check beside the
    # decoding), and one where each file has one.
    options["verify_threads"] = min(options["threads"], 2)
    slots = _slots_of(worker)
    held = []

    def written():
        slots.acquire()
        held.append(slots)
        secede()

    try:
        return convert_one(mode, source, target, relative, options, previous, written)
    finally:
        for slot in held:
            slot.release()

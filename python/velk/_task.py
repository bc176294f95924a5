"""One file of a batch conversion as a task on a Dask worker: the threads it takes, and its
verification beside the worker's next file where the CPUs allow."""

from __future__ import annotations

import os
import threading

from ._convert import convert_one


def available_cpus() -> int:
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def thread_plan(threads: int, files_at_once: int, cpus: int) -> tuple[int, int, bool]:
    """The threads each of `files_at_once` files run together on a machine of `cpus` CPUs
    encodes with, the threads its verification decodes with (at most two: the MD5 check beside
    the decoding), and whether the verification may run beside the next file's encoding: only
    when that leaves no CPU with more than one thread to run.

    0 threads is, as velk shares the CPUs among files it runs at once, an even share of what
    -j 0 gives one file (the CPUs, at most 16): the verification's threads out of it, the rest
    for the encoding, at least one."""
    if threads:
        verify = min(threads, 2)
    else:
        budget = max(1, min(cpus, 16) // max(1, files_at_once))
        verify = 2 if budget >= 3 else 1
        threads = max(1, budget - verify)
    return threads, verify, files_at_once * (threads + verify) <= cpus


_verify_slots: dict = {}
_verify_slots_lock = threading.Lock()


def _slots_of(worker) -> threading.Semaphore:
    with _verify_slots_lock:
        slots = _verify_slots.get(worker.address)
        if slots is None:
            slots = _verify_slots[worker.address] = threading.Semaphore(max(1, worker.state.nthreads))
        return slots


def convert_task(mode: str, source: str, target: str | None, relative: str, options: dict, previous, hosts: dict):
    """One file, as a task on a Dask worker. Where the CPUs allow (see thread_plan), the task
    leaves the worker's pool once its output is written, to verify it while the worker starts
    its next file; a worker verifies at most one file a thread of its own at a time, so the
    work in hand stays bounded."""
    from distributed import get_worker, secede

    worker = get_worker()
    options = dict(options)
    options["threads"], options["verify_threads"], beside = thread_plan(
        options["threads"], hosts.get(worker.ip) or worker.state.nthreads, available_cpus())
    slots = _slots_of(worker)
    held = []

    def written():
        slots.acquire()
        held.append(slots)
        secede()

    try:
        return convert_one(mode, source, target, relative, options, previous, written if beside else None)
    finally:
        for slot in held:
            slot.release()

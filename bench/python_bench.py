#!/usr/bin/env python3
"""The Python package's speed, beside the velk program (never a test: the figures depend on
the machine):

1. velk.read of the ten-minute 16-bit stereo file into int16, against `velk -d` writing it to
   /dev/shm, each at one thread and at the default threads (goal: at most 1.2x the wall time);
2. the peak memory that reading into a preallocated out= array adds over the array (goal: at
   most 4 MiB);
3. `velk.batch encode` on a local cluster of N workers over the corpus copied to 200 files,
   against `ls | xargs -P N velk` at the same N (goal: at least 80 % of its throughput), for
   N = 1, 2, 4 and 8.

Every figure is the median of --runs. Run from the repository after a release build:

    /usr/bin/python3 bench/python_bench.py [--runs 5] [--corpus bench/corpus] [--write]

--write puts the tables into bench/python_results.md."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import ten_minutes

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
VELK = os.path.join(BUILD, "velk")
PYTHON = "/usr/bin/python3"
ENV = {**os.environ, "PYTHONPATH": os.path.join(BUILD, "python")}
MIB = 1024 * 1024

READ = """
import sys, time, velk
start = time.perf_counter()
data, rate = velk.read(sys.argv[1], dtype="int16", threads=int(sys.argv[2]))
print(time.perf_counter() - start)
"""

# Peak resident size (ru_maxrss) once the array is allocated and touched, and after the read
# into it: the difference is what the read itself needed.
OUT_PEAK = """
import resource, sys, time, numpy as np, velk
found = velk.info(sys.argv[1])
out = np.empty((found.frames, found.channels), getattr(np, sys.argv[3]))
out.fill(1)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
velk.read(sys.argv[1], out=out, threads=int(sys.argv[2]))
seconds = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print((after - before) * 1024, out.nbytes, seconds)
"""


def wall(command, **kwargs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def python_figure(script, *args):
    done = subprocess.run([PYTHON, "-c", script, *map(str, args)], check=True, capture_output=True, text=True,
                          env=ENV)
    return [float(value) for value in done.stdout.split()]


def read_speed(encoded, shm, runs):
    rows = []
    for threads in (1, 0):
        program, package = [], []
        for _ in range(runs):
            target = os.path.join(shm, "decoded.wav")
            program.append(wall([VELK, "-d", "-s", "-f", f"-j{threads}", "-o", target, encoded]))
            os.unlink(target)
            package.append(python_figure(READ, encoded, threads)[0])
        rows.append((threads, statistics.median(program), statistics.median(package)))
    return rows


def out_peak(encoded, runs):
    """Into int16 (the signature hashed from the array) at one thread, at two, three and the
    default, and into float32 and int32 (the decoder's own check) at the default: what each
    costs in memory and in time."""
    rows = []
    for dtype, threads in (("int16", 1), ("int16", 2), ("int16", 3), ("int16", 0), ("float32", 0), ("int32", 0)):
        figures = [python_figure(OUT_PEAK, encoded, threads, dtype) for _ in range(runs)]
        rows.append((dtype, threads, statistics.median(f[0] for f in figures), figures[0][1],
                     statistics.median(f[2] for f in figures)))
    return rows


def make_corpus_copies(corpus, folder, count):
    """count WAVE files, the corpus' files over and over (ten generated pieces of 20 seconds
    where there is no corpus)."""
    sources = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".wav")) if corpus else []
    if not sources:
        pieces = os.path.join(folder, "pieces")
        os.makedirs(pieces)
        sources = []
        make_test_wav = os.path.join(BUILD, "make_test_wav")
        for seed in range(10):
            path = os.path.join(pieces, f"piece{seed}.wav")
            subprocess.run([make_test_wav, "--seconds", "20", "--seed", str(seed + 1), path], check=True)
            sources.append(path)
    files = os.path.join(folder, "wav")
    os.makedirs(files)
    for index in range(count):
        shutil.copyfile(sources[index % len(sources)], os.path.join(files, f"f{index:03}.wav"))
    return files


# A local cluster started as velk.batch starts its own, kept running for commands given its
# address: what a cluster already up costs a run.
WARM_CLUSTER = """
import sys
from velk import batch
if __name__ == "__main__":
    with batch._local_settings():
        client, cluster = batch._client(None, int(sys.argv[1]))
        print(cluster.scheduler_address, flush=True)
        sys.stdin.read()
        client.close()
        cluster.close()
"""


def batch_throughput(files, scratch, runs, workers_list):
    """Input bytes a second at each N: each file on one thread (-j1), and on the default
    threads (velk's -j 0, which `ls | xargs -P N velk` runs with); velk.batch as a command
    that starts its local cluster, and as one given the address of a cluster already up."""
    size = sum(os.path.getsize(os.path.join(files, f)) for f in os.listdir(files))
    rows = []
    for workers in workers_list:
        warm = subprocess.Popen([PYTHON, "-c", WARM_CLUSTER, str(workers)], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True, env=ENV)
        address = warm.stdout.readline().strip()
        try:
            for threads in (1, 0):
                xargs, package, warmed = [], [], []
                batch = [PYTHON, "-m", "velk.batch", "encode", files, os.path.join(scratch, "batch"), "-j",
                         str(threads), "--no-progress"]
                for _ in range(runs):
                    out = os.path.join(scratch, "xargs")
                    shutil.rmtree(out, ignore_errors=True)
                    os.makedirs(out)
                    xargs.append(wall(["bash", "-c", f"cd '{files}' && ls | xargs -P {workers} -n 1 '{VELK}' -s -f "
                                                     f"-j{threads} --output-prefix='{out}/'"]))
                    shutil.rmtree(batch[5], ignore_errors=True)
                    package.append(wall(batch + ["--workers", str(workers)], env=ENV))
                    shutil.rmtree(batch[5], ignore_errors=True)
                    warmed.append(wall(batch + ["--scheduler", address], env=ENV))
                rows.append((workers, threads, size / statistics.median(xargs), size / statistics.median(package),
                             size / statistics.median(warmed)))
        finally:
            warm.communicate("")
    return rows


def tables(read_rows, peak_rows, batch_rows):
    lines = ["## velk.read against velk -d (the ten-minute 16-bit stereo file, into int16)", "",
             "| threads | velk -d to /dev/shm | velk.read | ratio (goal <= 1.2) |", "|---|---:|---:|---:|"]
    for threads, program, package in read_rows:
        lines.append(f"| {threads or 'default'} | {program:.3f} s | {package:.3f} s | {package / program:.2f} |")
    lines += ["", "## Peak memory a read into out= adds over the array (goal <= 4 MiB)", "",
              "| dtype | threads | array | added peak | time |", "|---|---|---:|---:|---:|"]
    for dtype, threads, added, array, seconds in peak_rows:
        lines.append(f"| {dtype} | {threads or 'default'} | {array / MIB:.1f} MiB | {added / MIB:.2f} MiB | "
                     f"{seconds:.3f} s |")
    lines += ["", "## velk.batch encode against ls | xargs -P N velk (200 files, input bytes a second)", "",
              "velk.batch also verifies every output: it decodes it with its MD5 check against the signature",
              "the encoder made of the source samples (beside the encoding of the worker's next file where",
              "the CPUs have room for both); `velk` as xargs runs it does not. With -j 0 each of the N files",
              "at once takes an even share of the CPUs for its encoding and verification together (velk's",
              "-j 0 under xargs takes them all, N times over). The command starts a local cluster of N",
              "worker processes, or is given the address of one already up.",
              "",
              "| workers N | threads a file | xargs -P N velk | velk.batch | share (goal >= 80 %) | on a cluster up | share |",
              "|---:|---:|---:|---:|---:|---:|---:|"]
    for workers, threads, xargs, package, warmed in batch_rows:
        lines.append(f"| {workers} | {'-j1' if threads == 1 else 'default (-j 0)'} | {xargs / 1e6:.1f} MB/s | "
                     f"{package / 1e6:.1f} MB/s | {100 * package / xargs:.0f} % | {warmed / 1e6:.1f} MB/s | "
                     f"{100 * warmed / xargs:.0f} % |")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--corpus", default=os.environ.get("VELK_CORPUS", os.path.join(ROOT, "bench", "corpus")))
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--write", action="store_true", help="write bench/python_results.md")
    arguments = parser.parse_args()
    corpus = arguments.corpus if os.path.isdir(arguments.corpus) else None
    scratch = tempfile.mkdtemp(dir=ten_minutes.work_folder_root())
    try:
        wav = os.path.join(scratch, "ten.wav")
        ten_minutes.make(corpus or scratch, wav, os.path.join(BUILD, "make_test_wav"))
        encoded = os.path.join(scratch, "ten.velk")
        subprocess.run([VELK, "-s", "-f", "-o", encoded, wav], check=True)
        shm = ten_minutes.work_folder_root() or scratch
        read_rows = read_speed(encoded, shm, arguments.runs)
        peak_rows = out_peak(encoded, arguments.runs)
        os.unlink(wav)
        files = make_corpus_copies(corpus, scratch, arguments.files)
        batch_rows = batch_throughput(files, scratch, arguments.runs,
                                      [int(n) for n in arguments.workers.split(",")])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    text = tables(read_rows, peak_rows, batch_rows)
    print(text)
    print(json.dumps(dict(read=read_rows, peak=peak_rows, batch=batch_rows)), file=sys.stderr)
    if arguments.write:
        with open(os.path.join(ROOT, "bench", "python_results.md"), "w") as out:
            load = ", ".join(f"{value:.0f}" for value in os.getloadavg())
            out.write("# The Python package's speed\n\nMade by `bench/python_bench.py` (medians of "
                      f"{arguments.runs} runs) on {os.cpu_count()} CPUs, the machine's load average "
                      f"{load} at the end.\n\n" + text)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Throughput against thread count: velk -t, -d and -5 on the ten-minute 16-bit stereo file at
-j1 up to -jN for N the available CPUs (at most 16), each the median wall time of --runs runs,
as multiples of real time. Writes the table (stdout and --markdown) and the plot data. Every
decode is checked against the input; a thread count whose output differs ends the run."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import ten_minutes


def wall_seconds(measure, report, command):
    done = subprocess.run([measure, report] + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("bench/scaling: failed (%d): %s\n%s" % (done.returncode, " ".join(command),
                                                         done.stderr.decode(errors="replace")))
    with open(report) as f:
        return float(f.read().split()[4])


def same_bytes(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velk", required=True)
    ap.add_argument("--measure", required=True)
    ap.add_argument("--make-test-wav", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--markdown", required=True)
    ap.add_argument("--plot-data", required=True)
    args = ap.parse_args()
    if args.runs < 1:
        sys.exit("bench/scaling: --runs must be at least 1")
    most = min(len(os.sched_getaffinity(0)), 16)

    work = tempfile.mkdtemp(prefix="velk-scaling-", dir=ten_minutes.work_folder_root())
    try:
        report = os.path.join(work, "report")
        source = os.path.join(work, "ten.wav")
        seconds = ten_minutes.make(args.corpus, source, args.make_test_wav)
        encoded, decoded, scratch = (os.path.join(work, n) for n in ("ten.velk", "ten.decoded.wav", "scratch.velk"))
        wall_seconds(args.measure, report, [args.velk, "-5", "-j1", "-s", "-f", "-o", encoded, source])
        reference = open(encoded, "rb").read()
        rows = []
        for threads in range(1, most + 1):
            j = "-j%d" % threads
            commands = {
                "test": [args.velk, "-t", j, "-s", encoded],
                "decode": [args.velk, "-d", j, "-s", "-f", "-o", decoded, encoded],
                "encode -5": [args.velk, "-5", j, "-s", "-f", "-o", scratch, source],
            }
            walls = {name: [] for name in commands}
            for _ in range(args.runs):
                for name, command in commands.items():
                    walls[name].append(wall_seconds(args.measure, report, command))
            if not same_bytes(source, decoded):
                sys.exit("bench/scaling: %s: the decoded file differs from the input" % j)
            if open(scratch, "rb").read() != reference:
                sys.exit("bench/scaling: %s: the encoded file differs from the one at -j1" % j)
            rows.append((threads, {name: seconds / statistics.median(w) for name, w in walls.items()}))
            print("%s done" % j, file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    names = list(rows[0][1])
    lines = ["Throughput on one %.0f-minute 16-bit stereo file, wall time, median of %d runs, as multiples "
             "of real time; every output identical to that of -j1." % (seconds / 60, args.runs), "",
             "| threads | " + " | ".join("velk %s" % n for n in names) + " |",
             "|---:|" + "---:|" * len(names)]
    for threads, speeds in rows:
        lines.append("| %d | " % threads + " | ".join("%.0f" % speeds[n] for n in names) + " |")
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(args.markdown, "w") as f:
        f.write("# velk: throughput against threads\n\nMade by `bench/scaling`.\n\n" + text)
        f.write("\n![throughput against threads](scaling.png)\n")
    with open(args.plot_data, "w") as f:
        f.write("threads " + " ".join('"%s"' % n for n in names) + "\n")
        for threads, speeds in rows:
            f.write("%d %s\n" % (threads, " ".join("%.3f" % speeds[n] for n in names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

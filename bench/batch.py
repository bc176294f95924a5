#!/usr/bin/env python3
"""Files in parallel: velk -jN over the corpus copied to 24 files, against xargs -P N -n 1 velk
at the same N, each process at velk's default -j (which may take more CPUs than N) and at -j1
(N CPUs in all, as velk -jN), for -t, -d and -5, at N = 2, 4 and 8: the median wall time of
--runs runs, as multiples of real time, and velk's throughput as a share of each. Every output is checked: the decoded files against their inputs, the encoded ones
against those of xargs. Writes the table (stdout and --markdown)."""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import wave

import ten_minutes

COPIES = 24


def wall_seconds(measure, report, command):
    done = subprocess.run([measure, report] + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("bench/batch: failed (%d): %s\n%s" % (done.returncode, " ".join(command),
                                                       done.stderr.decode(errors="replace")))
    with open(report) as f:
        return float(f.read().split()[4])


def audio_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def same_files(folder_a, folder_b):
    names = sorted(os.listdir(folder_a))
    if names != sorted(os.listdir(folder_b)):
        return False
    return all(subprocess.run(["cmp", "-s", os.path.join(folder_a, n), os.path.join(folder_b, n)]).returncode == 0
               for n in names)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velk", required=True)
    ap.add_argument("--measure", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--markdown", required=True)
    args = ap.parse_args()
    if args.runs < 1:
        sys.exit("bench/batch: --runs must be at least 1")
    sources = sorted(glob.glob(os.path.join(args.corpus, "*.wav")))
    if not sources:
        sys.exit("bench/batch: no WAVE files in %s" % args.corpus)
    load_start = os.getloadavg()[0]

    work = tempfile.mkdtemp(prefix="velk-batch-", dir=ten_minutes.work_folder_root())
    try:
        report = os.path.join(work, "report")
        inputs = os.path.join(work, "in")
        os.mkdir(inputs)
        waves, streams = [], []
        for i in range(COPIES):
            source = sources[i % len(sources)]
            name = os.path.join(inputs, "%02d_%s" % (i, os.path.basename(source)))
            shutil.copyfile(source, name)
            waves.append(name)
        seconds = sum(audio_seconds(w) for w in waves)
        for w in waves:
            stream = w[:-4] + ".velk"
            wall_seconds(args.measure, report, [args.velk, "-s", "-j1", "-f", "-o", stream, w])
            streams.append(stream)
        lists = {}
        for kind, names in (("wave", waves), ("velk", streams)):
            lists[kind] = os.path.join(work, kind + ".list")
            with open(lists[kind], "wb") as f:
                f.write(b"".join(n.encode() + b"\0" for n in names))
        outputs = {way: os.path.join(work, way) for way in ("velk", "xargs", "xargs -j1")}

        modes = (("-t", "velk", []), ("-d", "velk", ["-f"]), ("-5", "wave", ["-f"]))
        rows = []
        for n in (2, 4, 8):
            for mode, kind, extra in modes:
                files = streams if kind == "velk" else waves
                walls = {way: [] for way in outputs}
                for _ in range(args.runs):
                    for way, folder in outputs.items():
                        shutil.rmtree(folder, ignore_errors=True)
                        os.mkdir(folder)
                        options = [mode, "-s"] + extra + ["--output-dir=" + folder]
                        if way == "velk":
                            command = [args.velk, "-j%d" % n] + options + files
                        else:
                            command = ["xargs", "-0", "-a", lists[kind], "-P", str(n), "-n", "1", args.velk] + options
                            if way == "xargs -j1":
                                command.append("-j1")
                        walls[way].append(wall_seconds(args.measure, report, command))
                    if mode == "-d":
                        for w in waves:
                            decoded = os.path.join(outputs["velk"], os.path.basename(w))
                            if subprocess.run(["cmp", "-s", w, decoded]).returncode != 0:
                                sys.exit("bench/batch: -j%d -d: %s differs from its input" % (n, decoded))
                    if not same_files(outputs["velk"], outputs["xargs"]) or \
                            not same_files(outputs["velk"], outputs["xargs -j1"]):
                        sys.exit("bench/batch: -j%d %s: the outputs differ from those of xargs" % (n, mode))
                speed = {way: seconds / statistics.median(w) for way, w in walls.items()}
                rows.append((mode, n, speed["velk"], speed["xargs"], speed["xargs -j1"]))
                print("%s at %d done" % (mode, n), file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    load_end = os.getloadavg()[0]
    lines = ["%d files (the corpus copied, %.1f minutes of audio): wall time, median of %d runs, as multiples "
             "of real time. `velk -jN` takes all the files at once; `xargs -P N -n 1 velk` runs N processes at a "
             "time, one file each, at velk's default -j (threads of their own beyond N) or at -j1 (N CPUs in all, "
             "as velk -jN). Every output is the same every way, and every decoded file its input."
             % (COPIES, seconds / 60, args.runs), "",
             "| mode | N | velk -jN | xargs -P N | velk / xargs | xargs -P N, -j1 | velk / xargs -j1 |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for mode, n, ours, theirs, single in rows:
        lines.append("| %s | %d | %.0f | %.0f | %.0f %% | %.0f | %.0f %% |"
                     % (mode, n, ours, theirs, 100 * ours / theirs, single, 100 * ours / single))
    lines += ["", "The machine is shared: its one-minute load average was %.1f when the batch bench began and %.1f "
              "when it ended, on %d CPUs." % (load_start, load_end, os.cpu_count())]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(args.markdown, "w") as f:
        f.write("# velk: files in parallel\n\nMade by `bench/batch`.\n\n" + text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

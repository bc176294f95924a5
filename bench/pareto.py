#!/usr/bin/env python3
"""Size against encode CPU on one thread: every velk level -0 to -8, the extra effort steps -x1
to -x6 on -5 and on -8, and every wavpack mode, over the corpus. Each figure is the sum over the
files of the median CPU time (user + system) of --runs runs, the settings' order turned by one
place each run so that drift of the machine falls on all of them alike. Every velk output is
tested (velk -t) once. Writes the table and, for each wavpack mode, the velk settings that match
it (stdout and --markdown), and the plot data."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import wave

import ten_minutes

LEVELS = range(0, 9)
EXTRA_BASES = ("-5", "-8")
EXTRA_LEVELS = range(1, 7)
PEER_MODES = ("-f", "", "-h", "-hh")  # wavpack's: fast, default, high, very high


class Setting:
    def __init__(self, name, group, command, extension):
        self.name, self.group, self.command, self.extension = name, group, command, extension


def settings(velk):
    velk_setting = lambda args, group: Setting(
        "velk " + " ".join(args), group, [velk] + args + ["-j1", "-s", "-f"], "velk")
    found = [velk_setting(["-%d" % n], "levels") for n in LEVELS]
    for base in EXTRA_BASES:
        found += [velk_setting([base, "-x%d" % n], base) for n in EXTRA_LEVELS]
    found += [Setting(("wavpack " + mode).strip(), "wavpack", ["wavpack"] + ([mode] if mode else []) + ["-q", "-y"],
                      "wv") for mode in PEER_MODES]
    return found


def run_measured(measure, report, command):
    """CPU seconds of one process; any failure ends the benchmark."""
    done = subprocess.run([measure, report] + command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("bench/pareto: failed (%d): %s\n%s" % (done.returncode, " ".join(command),
                                                        done.stderr.decode(errors="replace")))
    with open(report) as f:
        _, user, system, _, _ = f.read().split()
    return float(user) + float(system)


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--velk", required=True)
    ap.add_argument("--measure", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--markdown", required=True)
    ap.add_argument("--plot-data", required=True)
    args = ap.parse_args()
    if args.runs < 1:
        sys.exit("bench/pareto: --runs must be at least 1")
    corpus = sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus) if f.endswith(".wav"))
    if not corpus:
        sys.exit("bench/pareto: no .wav files in " + args.corpus)
    wav_bytes = sum(os.path.getsize(f) for f in corpus)
    seconds = 0.0
    for f in corpus:
        with wave.open(f) as w:
            seconds += w.getnframes() / w.getframerate()
    all_settings = settings(args.velk)

    cpu, sizes, loads = {}, {}, [load_average()]
    work = tempfile.mkdtemp(prefix="velk-pareto-", dir=ten_minutes.work_folder_root())
    try:
        report = os.path.join(work, "report")
        for run in range(args.runs):
            turn = run % len(all_settings)
            for s in all_settings[turn:] + all_settings[:turn]:
                for source in corpus:
                    encoded = os.path.join(work, "out." + s.extension)
                    cpu.setdefault((s.name, source), []).append(
                        run_measured(args.measure, report, s.command + [source, "-o", encoded]
                                     if s.extension == "wv" else s.command + ["-o", encoded, source]))
                    sizes[(s.name, source)] = os.path.getsize(encoded)
                    if run == 0 and s.extension == "velk":
                        run_measured(args.measure, report, [args.velk, "-t", "-s", encoded])
                    os.remove(encoded)
            loads.append(load_average())
            print("pareto run %d of %d done" % (run + 1, args.runs), file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    rows = {}
    for s in all_settings:
        rows[s.name] = {"size": 100.0 * sum(sizes[(s.name, f)] for f in corpus) / wav_bytes,
                        "speed": seconds / sum(statistics.median(cpu[(s.name, f)]) for f in corpus)}
    velk_rows = [s.name for s in all_settings if s.extension == "velk"]
    # On the frontier: no other velk setting is both smaller and faster.
    frontier = {n for n in velk_rows
                if not any(rows[m]["size"] < rows[n]["size"] and rows[m]["speed"] > rows[n]["speed"]
                           for m in velk_rows)}

    lines = ["Size against encode CPU, one thread (velk -j1), over the corpus: median of %d runs per file; "
             "the machine's one-minute load average was %.1f to %.1f during these runs (%d CPUs)."
             % (args.runs, min(loads), max(loads), os.cpu_count() or 0), "",
             "| setting | size (% of WAV) | encode CPU (× real time) | velk frontier |", "|---|---:|---:|---|"]
    for s in all_settings:
        r = rows[s.name]
        mark = ("yes" if s.name in frontier else "") if s.extension == "velk" else ""
        lines.append("| %s | %.2f | %.0f | %s |" % (s.name, r["size"], r["speed"], mark))
    lines += ["", "Each wavpack mode against velk: the fastest velk setting no larger in total, and the "
              "smallest velk setting at least as fast in CPU; the mode is matched when one velk setting is both.",
              "", "| wavpack mode | size | CPU (×) | fastest velk no larger | its size, CPU (×) | "
              "smallest velk as fast | its size, CPU (×) | matched |", "|---|---:|---:|---|---:|---|---:|---|"]
    for s in all_settings:
        if s.extension == "velk":
            continue
        peer = rows[s.name]
        no_larger = [n for n in velk_rows if rows[n]["size"] <= peer["size"]]
        as_fast = [n for n in velk_rows if rows[n]["speed"] >= peer["speed"]]
        fastest = max(no_larger, key=lambda n: rows[n]["speed"]) if no_larger else None
        smallest = min(as_fast, key=lambda n: rows[n]["size"]) if as_fast else None
        cell = lambda n: ("%s | %.2f %%, %.0f" % (n, rows[n]["size"], rows[n]["speed"])) if n else "none | "
        matched = any(n in as_fast for n in no_larger)
        lines.append("| %s | %.2f %% | %.0f | %s | %s | %s |" % (s.name, peer["size"], peer["speed"], cell(fastest),
                                                                  cell(smallest), "yes" if matched else "no"))
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(args.markdown, "w") as f:
        f.write(text)
    with open(args.plot_data, "w") as f:
        # One block per line of the plot: the levels, each extra effort base with its steps
        # (the base level first, unlabelled: it is named with the levels), the peer.
        blocks = [("levels", [s for s in all_settings if s.group == "levels"])]
        for base in EXTRA_BASES:
            blocks.append((base, [next(s for s in all_settings if s.name == "velk " + base)] +
                           [s for s in all_settings if s.group == base]))
        blocks.append(("wavpack", [s for s in all_settings if s.group == "wavpack"]))
        for title, members in blocks:
            f.write("# %s\n" % title)
            for i, s in enumerate(members):
                if title == "levels":
                    label = s.name.replace("velk ", "")
                elif title == "wavpack":
                    label = s.name
                else:
                    label = "" if i == 0 else s.name.split()[-1]
                f.write('%.3f %.3f "%s"\n' % (rows[s.name]["speed"], rows[s.name]["size"], label))
            f.write("\n\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

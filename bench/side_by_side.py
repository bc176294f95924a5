#!/usr/bin/env python3
"""Encodes and decodes the corpus with velk and with the peer codec, interleaved, checks every
decoded file against its input, then times the same programs on one ten-minute 16-bit stereo
file beside md5sum of its decoded WAVE (the speed of one MD5 stream), and writes the tables
(stdout and results.md) and the plot data.

Each program runs under run_measured, which reports the CPU time (user + system), the wall time
and the peak resident size of that process alone. Every figure is the median of --runs
repetitions; the order of the settings turns by one place each repetition so that drift of the
machine falls on all of them alike.

velk's rows are of one thread as long as the program has no -j: then every velk figure, CPU and
wall, is of today's single thread. Once it takes -j, each velk setting runs twice, at -j1 and at
the default thread count, and the rows say which."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import wave

import ten_minutes

MIB = 1024.0


class Setting:
    def __init__(self, name, codec, encode_args, extension, thread_args=()):
        self.name, self.codec, self.encode_args, self.extension = name, codec, encode_args, extension
        self.thread_args = list(thread_args)  # velk's -j, given to the decode as well


EXTRA_LEVELS = range(1, 7)  # velk -8 -x1 to -x6


def takes_threads(velk):
    """Whether the program has -j: a -j1 on an informational run is refused until it has."""
    return subprocess.run([velk, "-j1", "--version"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def settings(velk, threads):
    presets = []
    for level in ("-0", "-5", "-8"):
        if threads:
            presets.append(Setting("velk %s -j1" % level, "velk", [velk, level, "-j1", "-s", "-f"], "velk", ["-j1"]))
        presets.append(Setting("velk %s" % level, "velk", [velk, level, "-s", "-f"], "velk"))
    return (presets + [
        Setting("velk -8 -x%d" % n, "velk", [velk, "-8", "-x", str(n), "-s", "-f"], "velk") for n in EXTRA_LEVELS] + [
        Setting("wavpack -f", "wavpack", ["wavpack", "-f", "-q", "-y"], "wv"),
        Setting("wavpack", "wavpack", ["wavpack", "-q", "-y"], "wv"),
        Setting("wavpack -h", "wavpack", ["wavpack", "-h", "-q", "-y"], "wv"),
        Setting("wavpack -hh", "wavpack", ["wavpack", "-hh", "-q", "-y"], "wv"),
    ])


PEER = "wavpack"  # the setting every speed is compared with
BASE = "velk -8"  # what the extra effort levels are compared with
PEER_SIZES = ("wavpack", "wavpack -h", "wavpack -hh")  # what the levels' sizes are compared with


def encode_command(setting, source, target):
    if setting.codec == "velk":
        return setting.encode_args + ["-o", target, source]
    return setting.encode_args + [source, "-o", target]


def decode_command(setting, velk, source, target):
    if setting.codec == "velk":
        return [velk, "-d"] + setting.thread_args + ["-s", "-f", "-o", target, source]
    return ["wvunpack", "-q", "-y", source, "-o", target]


class Runner:
    def __init__(self, measure, work):
        self.measure, self.report = measure, os.path.join(work, "report")

    def run(self, command):
        """(cpu seconds, peak KiB, wall seconds) of one process; any failure ends the benchmark."""
        done = subprocess.run([self.measure, self.report] + command, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit("bench: failed (%d): %s\n%s" % (done.returncode, " ".join(command),
                                                      done.stderr.decode(errors="replace")))
        with open(self.report) as f:
            status, user, system, rss, wall = f.read().split()
        return float(user) + float(system), int(rss), float(wall)


def audio_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def shortened_copy(source, target, fraction):
    """The first part of a WAVE file, same format, for the memory-against-length check."""
    with wave.open(source) as r, wave.open(target, "wb") as w:
        w.setparams(r.getparams())
        w.writeframes(r.readframes(int(r.getnframes() * fraction)))


def machine():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores" % (model, os.cpu_count() or 0)


def ten_minute_runs(runner, args, work, threads, runs):
    """The programs on the ten-minute file: {name: (median cpu, median wall, peak KiB)} and its
    length in seconds. Every decode is checked against the input once."""
    source = os.path.join(work, "ten.wav")
    seconds = ten_minutes.make(args.corpus, source, args.make_test_wav)
    velk_file, peer_file = os.path.join(work, "ten.velk"), os.path.join(work, "ten.wv")
    decoded = os.path.join(work, "ten.decoded.wav")
    velk = args.velk
    # name: command; the velk rows at the default thread count, and at -j1 once -j exists.
    variants = [("", [])] + ([(" -j1", ["-j1"])] if threads else [])
    commands = []
    for suffix, j in variants:
        commands += [("velk -5" + suffix, [velk, "-5"] + j + ["-s", "-f", "-o", velk_file, source]),
                     ("velk -d" + suffix, [velk, "-d"] + j + ["-s", "-f", "-o", decoded, velk_file]),
                     ("velk -t" + suffix, [velk, "-t"] + j + ["-s", velk_file])]
    commands += [("wavpack", ["wavpack", "-q", "-y", source, "-o", peer_file]),
                 ("wvunpack", ["wvunpack", "-q", "-y", peer_file, "-o", decoded]),
                 ("md5sum", ["md5sum", decoded])]
    # The inputs of the decodes first, and each decode checked once.
    runner.run([velk, "-5", "-s", "-f", "-o", velk_file, source])
    runner.run(["wavpack", "-q", "-y", source, "-o", peer_file])
    for name, command in commands:
        if name.startswith("velk -d") or name == "wvunpack":
            runner.run(command)
            if not same_bytes(source, decoded):
                sys.exit("bench: %s: the ten-minute file decodes to other bytes" % name)
    cpu, wall, rss = {}, {}, {}
    for run in range(runs):
        turn = run % len(commands)
        for name, command in commands[turn:] + commands[:turn]:
            c, r, w = runner.run(command)
            cpu.setdefault(name, []).append(c)
            wall.setdefault(name, []).append(w)
            rss[name] = max(rss.get(name, 0), r)
    for f in (source, velk_file, peer_file, decoded):
        os.remove(f)
    return {name: (statistics.median(cpu[name]), statistics.median(wall[name]), rss[name]) for name, _ in commands}, \
        seconds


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
        sys.exit("bench: --runs must be at least 1")

    corpus = sorted(os.path.join(args.corpus, f) for f in os.listdir(args.corpus) if f.endswith(".wav"))
    if not corpus:
        sys.exit("bench: no .wav files in " + args.corpus)
    wav_bytes = sum(os.path.getsize(f) for f in corpus)
    seconds = sum(audio_seconds(f) for f in corpus)
    threads = takes_threads(args.velk)
    all_settings = settings(args.velk, threads)

    work = tempfile.mkdtemp(prefix="velk-bench-", dir=ten_minutes.work_folder_root())
    try:
        runner = Runner(args.measure, work)
        # The memory check: the largest file and its first eighth, same format.
        largest = max(corpus, key=os.path.getsize)
        short = os.path.join(work, "short.wav")
        shortened_copy(largest, short, 1 / 8)

        enc_cpu, dec_cpu, enc_wall, dec_wall, enc_rss, dec_rss, sizes = {}, {}, {}, {}, {}, {}, {}
        empty_rss, length_rss = [], {}
        for run in range(args.runs):
            order = all_settings[run % len(all_settings):] + all_settings[:run % len(all_settings)]
            empty_rss.append(runner.run([args.velk, "--version"])[1])
            for source in corpus:
                name = os.path.splitext(os.path.basename(source))[0]
                for s in order:
                    encoded = os.path.join(work, "%s.%s" % (name, s.extension))
                    decoded = os.path.join(work, name + ".decoded.wav")
                    cpu, rss, wall = runner.run(encode_command(s, source, encoded))
                    enc_cpu.setdefault((s.name, source), []).append(cpu)
                    enc_wall.setdefault((s.name, source), []).append(wall)
                    enc_rss.setdefault((s.name, source), []).append(rss)
                    sizes[(s.name, source)] = os.path.getsize(encoded)
                    cpu, rss, wall = runner.run(decode_command(s, args.velk, encoded, decoded))
                    dec_cpu.setdefault((s.name, source), []).append(cpu)
                    dec_wall.setdefault((s.name, source), []).append(wall)
                    dec_rss.setdefault((s.name, source), []).append(rss)
                    if not same_bytes(source, decoded):
                        sys.exit("bench: %s: decoded file differs from %s" % (s.name, source))
                    os.remove(encoded)
                    os.remove(decoded)
            for label, source in (("short", short), ("full", largest)):
                encoded, decoded = os.path.join(work, "len.velk"), os.path.join(work, "len.wav")
                # One thread: a short file cannot keep every worker busy, so with threads it would
                # show the pipeline filling, not growth with length (bench/soak covers that).
                rss_e = runner.run([args.velk, "-5", "-j1", "-s", "-f", "-o", encoded, source])[1]
                rss_d = runner.run([args.velk, "-d", "-j1", "-s", "-f", "-o", decoded, encoded])[1]
                if not same_bytes(source, decoded):
                    sys.exit("bench: velk -5: decoded file differs from " + source)
                length_rss.setdefault(("encode", label), []).append(rss_e)
                length_rss.setdefault(("decode", label), []).append(rss_d)
            print("corpus run %d of %d done" % (run + 1, args.runs), file=sys.stderr)
        ten, ten_seconds = ten_minute_runs(runner, args, work, threads, args.runs)
        print("ten-minute file done", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    empty = statistics.median(empty_rss)
    rows = {}
    for s in all_settings:
        total = lambda table: sum(statistics.median(table[(s.name, f)]) for f in corpus)
        rows[s.name] = {
            "size": 100.0 * sum(sizes[(s.name, f)] for f in corpus) / wav_bytes,
            "enc": seconds / total(enc_cpu), "dec": seconds / total(dec_cpu),
            "enc_wall": seconds / total(enc_wall), "dec_wall": seconds / total(dec_wall),
            "enc_rss": max(max(enc_rss[(s.name, f)]) for f in corpus),
            "dec_rss": max(max(dec_rss[(s.name, f)]) for f in corpus),
        }
    peer = rows[PEER]
    one = " -j1" if threads else ""  # velk's single-thread rows
    default_threads = min(len(os.sched_getaffinity(0)), 16) if threads else 1  # as velk counts them

    lines = []
    lines.append("Corpus: %d files, %.1f s of audio, %.1f MB of WAVE; CPU time (user + system) and wall time of "
                 "each process, median of %d runs; peak memory is the maximum resident size over all runs, "
                 "and \"above empty\" subtracts that of an empty process (`velk --version`, %.1f MiB)."
                 % (len(corpus), seconds, wav_bytes / 1e6, args.runs, empty / MIB))
    lines.append("")
    if threads:
        lines.append("The velk rows marked -j1 run one thread; the others the default thread count (%d here)."
                     % default_threads)
    else:
        lines.append("velk has no -j yet: every velk row is the one thread the program runs today, so its CPU "
                     "and wall times are of one thread.")
    lines.append("")
    base = rows[BASE]
    lines.append("| setting | size (% of WAV) | encode CPU (× real time) | encode wall (× real time) | "
                 "encode vs wavpack (CPU) | encode CPU vs velk -8 | decode CPU (× real time) | "
                 "decode wall (× real time) | decode vs wavpack (CPU) | decode vs velk -8 | peak encode (MiB) | "
                 "peak decode (MiB) |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for s in all_settings:
        r = rows[s.name]
        lines.append("| %s | %.2f | %.0f | %.0f | %.2f | %.2f | %.0f | %.0f | %.2f | %.2f | %.1f | %.1f |" % (
            s.name, r["size"], r["enc"], r["enc_wall"], r["enc"] / peer["enc"], base["enc"] / r["enc"], r["dec"],
            r["dec_wall"], r["dec"] / peer["dec"], r["dec"] / base["dec"], r["enc_rss"] / MIB, r["dec_rss"] / MIB))
    lines.append("")

    # The extra effort levels file by file, beside the peer's sizes.
    level_names = [BASE] + ["velk -8 -x%d" % n for n in EXTRA_LEVELS]
    shown = level_names + list(PEER_SIZES)
    file_size = lambda name, f: 100.0 * sizes[(name, f)] / os.path.getsize(f)
    lines.append("Sizes in % of the WAVE file, per file and in total:")
    lines.append("")
    lines.append("| file | " + " | ".join(n.replace("velk ", "") for n in shown) + " |")
    lines.append("|---|" + "---:|" * len(shown))
    for f in corpus:
        lines.append("| %s | " % os.path.basename(f) + " | ".join("%.2f" % file_size(n, f) for n in shown) + " |")
    lines.append("| total | " + " | ".join("%.2f" % rows[n]["size"] for n in shown) + " |")
    lines.append("")
    lines.append("Each level against the peer, in points of the WAVE size (negative: velk smaller), "
                 "in total and for the file where velk fares worst:")
    lines.append("")
    lines.append("| setting | " + " | ".join("vs %s total | vs %s worst file" % (p, p) for p in PEER_SIZES) + " |")
    lines.append("|---|" + "---:|---:|" * len(PEER_SIZES))
    for n in level_names:
        cells = []
        for p in PEER_SIZES:
            cells.append("%+.2f" % (rows[n]["size"] - rows[p]["size"]))
            cells.append("%+.2f" % max(file_size(n, f) - file_size(p, f) for f in corpus))
        lines.append("| %s | " % n + " | ".join(cells) + " |")
    lines.append("")

    lines.append("One file of %.0f minutes, 16-bit stereo (the corpus' 16-bit stereo music over and over), "
                 "median of %d runs; md5sum of the decoded WAVE is the speed of one MD5 stream, which bounds "
                 "`velk -t` as long as the signature is one stream:" % (ten_seconds / 60, args.runs))
    lines.append("")
    lines.append("| program | CPU (s) | wall (s) | × real time (wall) | peak (MiB) |")
    lines.append("|---|---:|---:|---:|---:|")
    for name, (c, w, r) in ten.items():
        lines.append("| %s | %.3f | %.3f | %.0f | %.1f |" % (name, c, w, ten_seconds / w, r / MIB))
    lines.append("")

    # The figures the project aims at, each as measured in this run.
    peak_above = lambda settings: max(max(rows[s.name]["enc_rss"], rows[s.name]["dec_rss"]) for s in settings) - empty
    one_thread = [s for s in all_settings if s.codec == "velk" and s.thread_args]
    threaded = [s for s in all_settings if s.codec == "velk" and not s.thread_args]
    above = peak_above(one_thread or threaded)
    threaded_above = peak_above(threaded) if one_thread else None
    ten_above = max(r for name, (_, _, r) in ten.items() if name.startswith("velk")) - empty
    grow_e = statistics.median(length_rss[("encode", "full")]) - statistics.median(length_rss[("encode", "short")])
    grow_d = statistics.median(length_rss[("decode", "full")]) - statistics.median(length_rss[("decode", "short")])
    wall_of = lambda name: ten[name][1]
    where = "default threads (%d)" % default_threads if threads else "one thread, the default today"
    targets = [
        ("CPU, one thread: velk -d on the -5 files vs wvunpack on the wavpack default files",
         rows["velk -5" + one]["dec"] / peer["dec"], 4.5, "×"),
        ("CPU, one thread: velk -5 encode vs wavpack default", rows["velk -5" + one]["enc"] / peer["enc"], 3.0, "×"),
        ("CPU, one thread: velk -0 encode vs wavpack default", rows["velk -0" + one]["enc"] / peer["enc"], 5.0, "×"),
        ("wall, %s, ten-minute file: velk -t speed vs md5sum of the decoded WAVE" % where,
         100.0 * wall_of("md5sum") / wall_of("velk -t"), 75.0, " %"),
    ]
    if threads:
        targets.append(("wall, one thread, ten-minute file: velk -t -j1 speed vs md5sum of the decoded WAVE",
                        100.0 * wall_of("md5sum") / wall_of("velk -t -j1"), 70.0, " %"))
    targets += [
        ("wall, %s, ten-minute file: velk -d to a file vs wvunpack" % where,
         wall_of("wvunpack") / wall_of("velk -d"), 6.0, "×"),
        ("wall, %s, ten-minute file: velk -5 encode vs wavpack" % where,
         wall_of("wavpack") / wall_of("velk -5"), 6.0, "×"),
        ("velk -8 -x1 encode speed vs velk -8", rows["velk -8 -x1"]["enc"] / base["enc"], 0.5, "×"),
        ("velk -8 -x3 encode speed vs velk -8", rows["velk -8 -x3"]["enc"] / base["enc"], 0.2, "×"),
        ("slowest decode of velk -8 -x files vs velk -8 files",
         min(rows["velk -8 -x%d" % n]["dec"] for n in EXTRA_LEVELS) / base["dec"], 0.9, "×"),
    ]
    lines.append("| figure | measured | aim | reached |")
    lines.append("|---|---:|---:|---|")
    for label, value, aim, unit in targets:
        ok = value >= aim
        lines.append("| %s | %.2f%s | ≥ %.1f%s | %s |" % (label, value, unit, aim, unit, "yes" if ok else "no"))
    top = "velk -8 -x%d" % EXTRA_LEVELS[-1]
    gap = rows[top]["size"] - rows[PEER]["size"]
    lines.append("| %s total size vs wavpack default | %+.2f points | ≤ 0 | %s |"
                 % (top, gap, "yes" if gap <= 0 else "no"))
    worst = max(sizes[(top, f)] - sizes[(BASE, f)] for f in corpus)
    lines.append("| %s, the file it grows most against velk -8 | %+d bytes | ≤ 0 | %s |"
                 % (top, worst, "yes" if worst <= 0 else "no"))
    steps = [rows[level_names[i + 1]]["size"] - rows[level_names[i]]["size"] for i in range(len(level_names) - 1)]
    lines.append("| each level against the one below, in total, the largest step | %+.3f points | ≤ 0 | %s |"
                 % (max(steps), "yes" if max(steps) <= 0 else "no"))
    ok = above <= 8 * MIB
    lines.append("| velk peak memory above an empty process, any corpus file, encode or decode, one thread | %.1f MiB "
                 "| ≤ 8 MiB | %s |" % (above / MIB, "yes" if ok else "no"))
    allowance = 8 * MIB + default_threads * MIB
    if threaded_above is not None:
        worst = max(threaded, key=lambda s: max(rows[s.name]["enc_rss"], rows[s.name]["dec_rss"]))
        lines.append("| velk peak memory above an empty process, any corpus file, encode or decode, %s (%s) "
                     "| %.1f MiB | ≤ %.0f MiB | %s |"
                     % (where, worst.name, threaded_above / MIB, allowance / MIB,
                        "yes" if threaded_above <= allowance else "no"))
    lines.append("| velk peak memory above an empty process, ten-minute file, %s | %.1f MiB | ≤ %.0f MiB | %s |"
                 % (where, ten_above / MIB, allowance / MIB, "yes" if ten_above <= allowance else "no"))
    ok = max(grow_e, grow_d) <= 256  # KiB: page-level noise, not growth with length
    lines.append("| velk -5 -j1 peak memory, %s in full against its first eighth | encode %+.2f MiB, "
                 "decode %+.2f MiB | no growth | %s |"
                 % (os.path.basename(largest), grow_e / MIB, grow_d / MIB, "yes" if ok else "no"))
    lines.append("")
    lines.append("The decode figure compares `velk -d` on the `velk -5` files with `wvunpack` on the "
                 "`wavpack` default files; the speeds against `velk -8` are CPU time ratios (0.5× is twice "
                 "the time). Every decoded file was checked byte for byte against its input.")

    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(args.markdown, "w") as f:
        f.write("# Benchmarks: velk beside wavpack\n\n")
        f.write("Made by `bench/run` on %s.\n\n" % machine())
        f.write(text)
        f.write("\n![size against encode speed](results.png)\n")
        if threads:
            f.write("\n![throughput against threads](scaling.png)\n")
        else:
            f.write("\nNo scaling plot (throughput against threads, `bench/scaling`): velk has no -j yet.\n")
    with open(args.plot_data, "w") as f:
        # The presets, the peer, then velk -8 and its extra effort levels with short labels,
        # each set above or below its point by the last column (in size units).
        groups = [("velk", [s for s in all_settings
                            if s.codec == "velk" and s.name not in level_names[1:] and not s.thread_args]),
                  ("wavpack", [s for s in all_settings if s.codec == "wavpack"]),
                  ("velk -8 -x", [s for s in all_settings if s.name in level_names])]
        for title, members in groups:
            f.write("# %s\n" % title)
            for i, s in enumerate(members):
                label = s.name.replace("velk -8 ", "") if title == "velk -8 -x" else s.name
                if s.name == BASE and title == "velk -8 -x":
                    label = ""  # named with the presets
                shift = (0.45 if i % 2 else -0.45) if title == "velk -8 -x" else 0.0
                f.write('%.3f %.3f "%s" %.2f\n' % (rows[s.name]["enc"], rows[s.name]["size"], label, shift))
            f.write("\n\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The ten-minute 16-bit stereo file the wall-time figures are stated for, shared by
side_by_side.py and scaling.py: the corpus' 16-bit stereo 44.1 kHz files one after the other,
over and over, cut at ten minutes, so that it is real music; a generated one where the corpus
has no such file."""
import os
import subprocess
import wave

SECONDS = 600
RATE = 44100


def make(corpus, target, make_test_wav):
    """Writes the file to target and returns its length in seconds."""
    sources = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".wav"))
    usable = []
    for path in sources:
        with wave.open(path) as w:
            if (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, RATE) and w.getnframes() > 0:
                usable.append(path)
    if not usable:
        subprocess.run([make_test_wav, "--seconds", str(SECONDS), target], check=True, stdout=subprocess.DEVNULL)
        return float(SECONDS)
    wanted = SECONDS * RATE
    with wave.open(target, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        while wanted > 0:
            for path in usable:
                with wave.open(path) as w:
                    frames = w.readframes(min(w.getnframes(), wanted))
                out.writeframes(frames)
                wanted -= len(frames) // 4
                if wanted == 0:
                    break
    return float(SECONDS)


def work_folder_root():
    """Files in memory where the machine has a tmpfs, so that the disk stays out of the times."""
    return "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None

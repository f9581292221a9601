#!/usr/bin/env python3
"""MP3 conversion figures through quarrow-headless, each with its floor in the same run.

usage: mp3_bench.py <quarrow-headless> <work folder> <rounds>

- `save_audio_as` of a 10-minute 24 kHz mono WAV recording to ".mp3", against
  Debian's `lame --cbr -b 64` at the same quality setting on the same WAV;
- 16 conversions of 60 s recordings sent at once, against one of them alone.
Each figure is the best of the rounds.
"""
import base64
import os
import subprocess
import sys
import time

from headless_core import Core
from speech_audio import speech_like_wav

headless, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
LAME_QUALITY = "3"  # the encoder's own quality setting in src/media/mp3.cpp


class MediaCore(Core):
    def archive(self, wav):
        return self.wait([self.send({"cmd": "save_recording", "bytes": base64.b64encode(wav).decode()})])[0]

    def save_all(self, names, tag):
        """Sends every save at once and waits for all; returns the seconds taken."""
        started = time.perf_counter()
        ids = [self.send({"cmd": "save_audio_as", "args": {"name": n, "dest": os.path.join(work, f"{tag}-{i}.mp3")}})
               for i, n in enumerate(names)]
        self.wait(ids)
        return time.perf_counter() - started


def best(measure):
    return min(measure() for _ in range(rounds))


def lame_command(wav_path):
    return ["lame", "--quiet", "--cbr", "-b", "64", "-q", LAME_QUALITY, "-m", "m", "--resample", "24", "-t",
            wav_path, wav_path + ".mp3"]


def lame_seconds(*wav_paths):
    """Runs `lame` on every file at once; returns the seconds until all are done."""
    started = time.perf_counter()
    running = [subprocess.Popen(lame_command(p)) for p in wav_paths]
    if any(r.wait() != 0 for r in running):
        raise RuntimeError("lame failed")
    return time.perf_counter() - started


core = MediaCore(headless, work)
long_wav = speech_like_wav(600, 24000, 1)
long_path = os.path.join(work, "long.wav")
with open(long_path, "wb") as f:
    f.write(long_wav)
long_name = core.archive(long_wav)

ours = []
floor = []
for _ in range(rounds):  # interleaved, so both see the same load
    floor.append(lame_seconds(long_path))
    ours.append(core.save_all([long_name], "long"))
print(f"save_audio_as 10 min 24 kHz mono WAV to MP3: {min(ours):.3f} s; lame --cbr -b 64 -q {LAME_QUALITY}: "
      f"{min(floor):.3f} s; ratio {min(ours) / min(floor):.2f} (target at most 1.1)")

short_wavs = [speech_like_wav(60, 24000, 100 + i) for i in range(16)]
short_paths = []
for i, wav in enumerate(short_wavs):
    short_paths.append(os.path.join(work, f"short-{i}.wav"))
    with open(short_paths[-1], "wb") as f:
        f.write(wav)
names = [core.archive(wav) for wav in short_wavs]
one = best(lambda: core.save_all(names[:1], "one"))
sixteen = best(lambda: core.save_all(names, "many"))
# The machine's own scaling in the same run: 16 `lame` processes at once against one.
lame_one = best(lambda: lame_seconds(short_paths[0]))
lame_sixteen = best(lambda: lame_seconds(*short_paths))
print(f"16 conversions of 60 s at once: {sixteen:.3f} s; one alone: {one:.3f} s; ratio {sixteen / one:.2f} "
      f"(target at most 3 on 8 cores; {os.cpu_count()} here)")
print(f"  floor, 16 lame processes at once: {lame_sixteen:.3f} s; one alone: {lame_one:.3f} s; "
      f"ratio {lame_sixteen / lame_one:.2f}")
core.close()

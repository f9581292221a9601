#!/usr/bin/env python3
"""MP3 conversion figures through quarrow-headless, each with its floor in the same run.

usage: mp3_bench.py <quarrow-headless> <work folder> <rounds>

- `save_audio_as` of a 10-minute 24 kHz mono WAV recording to ".mp3", against
  Debian's `lame --cbr -b 64` at the same quality setting on the same WAV;
- 16 conversions of 60 s recordings sent at once, against one of them alone.
Each figure is the best of the rounds.
"""
import base64
import json
import math
import os
import random
import struct
import subprocess
import sys
import time

headless, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
LAME_QUALITY = "3"  # the encoder's own quality setting in src/media/mp3.cpp


def speech_like_wav(seconds, rate, seed):
    """Tones with a wandering pitch and some noise, so the encoder has real work."""
    rng = random.Random(seed)
    frames = bytearray()
    phase = 0.0
    pitch = 180.0
    for i in range(int(seconds * rate)):
        if i % 2400 == 0:
            pitch = 120 + rng.random() * 200
        phase += 2 * math.pi * pitch / rate
        value = 9000 * math.sin(phase) + 3000 * math.sin(3 * phase) + rng.uniform(-800, 800)
        frames += struct.pack("<h", int(value))
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(frames))
    return header + bytes(frames)


class Core:
    def __init__(self):
        env = dict(os.environ)
        for key, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"), ("XDG_CONFIG_HOME", "config")):
            env[key] = os.path.join(work, sub)
            os.makedirs(env[key], exist_ok=True)
        self.proc = subprocess.Popen([headless], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
        self.next_id = 0

    def send(self, request):
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": self.next_id, **request}) + "\n")
        self.proc.stdin.flush()
        return self.next_id

    def wait(self, ids):
        replies = {}
        while len(replies) < len(ids):
            reply = json.loads(self.proc.stdout.readline())
            if reply.get("id") in ids:
                if "err" in reply:
                    raise RuntimeError(reply["err"])
                replies[reply["id"]] = reply.get("ok")
        return [replies[i] for i in ids]

    def call(self, request):
        return self.wait([self.send(request)])[0]

    def archive(self, wav):
        return self.call({"cmd": "save_recording", "bytes": base64.b64encode(wav).decode()})

    def save_all(self, names, tag):
        """Sends every save at once and waits for all; returns the seconds taken."""
        started = time.perf_counter()
        ids = [self.send({"cmd": "save_audio_as", "args": {"name": n, "dest": os.path.join(work, f"{tag}-{i}.mp3")}})
               for i, n in enumerate(names)]
        self.wait(ids)
        return time.perf_counter() - started

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def best(measure):
    return min(measure() for _ in range(rounds))


def lame_seconds(wav_path):
    started = time.perf_counter()
    subprocess.run(["lame", "--quiet", "--cbr", "-b", "64", "-q", LAME_QUALITY, "-m", "m", "--resample", "24", "-t",
                    wav_path, os.path.join(work, "lame.mp3")], check=True)
    return time.perf_counter() - started


core = Core()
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

names = [core.archive(speech_like_wav(60, 24000, 100 + i)) for i in range(16)]
one = best(lambda: core.save_all(names[:1], "one"))
sixteen = best(lambda: core.save_all(names, "many"))
print(f"16 conversions of 60 s at once: {sixteen:.3f} s; one alone: {one:.3f} s; ratio {sixteen / one:.2f} "
      f"(target at most 3 on 8 cores; {os.cpu_count()} here)")
core.close()

"""Speech-like test audio for the benchmarks: tones with a wandering pitch and
some noise, so the encoder has real work."""
import math
import random
import struct


def speech_like_pcm(seconds, rate, seed):
    """16-bit little-endian mono samples."""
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
    return bytes(frames)


def wav_of(pcm, rate):
    """The PCM behind a 44-byte mono WAV header."""
    return b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(pcm)) + pcm


def speech_like_wav(seconds, rate, seed):
    return wav_of(speech_like_pcm(seconds, rate, seed), rate)

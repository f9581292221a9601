#!/usr/bin/env python3
"""`ai_tts` through quarrow-headless, with a loopback server answering at once
with 60 s of 24 kHz PCM, against `save_audio_as` of the same audio archived as
a WAV and saved as MP3, in the same run and the same core.

usage: tts_bench.py <quarrow-headless> <work folder> <rounds>

Every round speaks a slightly different PCM (one sample changed), so each
synthesis really stores a new file. Each figure is the median of the rounds;
the two are measured in turns, so both see the same load.
"""
import base64
import http.server
import json
import os
import statistics
import sys
import threading
import time

from headless_core import Core, keyring_launcher
from speech_audio import speech_like_pcm, wav_of

headless, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
RATE = 24000


def variant(pcm, n):
    return n.to_bytes(2, "little") + pcm[2:]


class Gemini(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    bodies = []  # one reply per round, taken in order

    def do_POST(self):
        self.rfile.read(int(self.headers["Content-Length"]))
        body = self.bodies.pop(0)
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def reply_body(pcm):
    part = {"inlineData": {"mimeType": f"audio/L16;codec=pcm;rate={RATE}", "data": base64.b64encode(pcm).decode()}}
    return json.dumps({"candidates": [{"content": {"parts": [part]}, "finishReason": "STOP"}]}).encode()


def main():
    pcm = speech_like_pcm(60, RATE, 7)
    variants = [variant(pcm, n + 1) for n in range(rounds)]
    Gemini.bodies = [reply_body(p) for p in variants]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Gemini)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    core = Core(headless, work, keyring_launcher(work),
                {"QUARROW_GEMINI_BASE_URL": f"http://127.0.0.1:{server.server_address[1]}"})
    core.call("ai_set_key", {"provider": "gemini", "key": "bench-key"})
    wav_names = [core.wait([core.send({"cmd": "save_recording", "bytes": base64.b64encode(wav_of(p, RATE)).decode()})])[0]
                 for p in variants]
    request = {"req": {"model": "bench-tts", "turns": [{"speaker": "N", "text": "A minute of speech."}],
                       "voices": {"N": "Kore"}}}

    synth, save = [], []
    for n in range(rounds):
        reply, seconds = core.timed("ai_tts", request)
        assert abs(reply["duration"] - 60) < 0.01, reply
        synth.append(seconds)
        _, seconds = core.timed("save_audio_as", {"name": wav_names[n], "dest": os.path.join(work, f"saved-{n}.mp3")})
        save.append(seconds)
    core.close()
    server.shutdown()
    s, f = statistics.median(synth), statistics.median(save)
    print(f"ai_tts, 60 s of 24 kHz PCM from a loopback server: median {s * 1000:.0f} ms; "
          f"save_audio_as of the same audio as WAV to MP3: median {f * 1000:.0f} ms; ratio {s / f:.2f} "
          f"(target at most 1.2): {'met' if s <= 1.2 * f else 'NOT met'}")


main()

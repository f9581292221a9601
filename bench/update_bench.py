#!/usr/bin/env python3
"""Self-updater figures measured through quarrow-headless, in one run on one disk.

usage: update_bench.py <quarrow-headless> <work folder> <package MB> <rounds>

The update server is a loopback HTTP server that sends files with sendfile.
Each round measures, one right after the other and into the same folder:
- the floor: `curl -o` of the package, fsync of the file, and
  `openssl pkeyutl -verify -rawin` of that file;
- updater|download: streaming, signature check, mode and fsync;
- updater|install: the rename over the program file and the folder flush,
  with the old file held open as the running program holds its own (so its
  blocks are freed when that program ends, not inside the rename);
- updater|check: the manifest request and its checks.
Medians over the rounds are printed, with the ratio to the floor.
"""
import base64
import http.server
import json
import os
import statistics
import subprocess
import sys
import threading
import time

from headless_core import Core

headless, work, package_mb, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
VERSION = "0.5.0"


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def copyfile(self, source, outputfile):
        outputfile.flush()
        self.connection.sendfile(source)


def serve(root):
    handler = lambda *args, **kwargs: Handler(*args, directory=root, **kwargs)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def make_key(folder):
    key = os.path.join(folder, "key.pem")
    public = os.path.join(folder, "public.pem")
    run("openssl", "genpkey", "-algorithm", "ed25519", "-out", key)
    run("openssl", "pkey", "-in", key, "-pubout", "-out", public)
    raw = run("openssl", "pkey", "-in", key, "-pubout", "-outform", "DER").stdout[-32:]
    setting = base64.b64encode(b"untrusted comment: bench key\n" + base64.b64encode(raw) + b"\n").decode()
    return key, public, setting


def sign(key, message_path, signature_path):
    run("openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", message_path, "-out", signature_path)


def floor_round(url, folder, public, signature):
    path = os.path.join(folder, "floor.part")
    started = time.perf_counter()
    run("curl", "-s", "-f", "-o", path, url)
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    run("openssl", "pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", public, "-in", path, "-sigfile", signature)
    elapsed = time.perf_counter() - started
    os.unlink(path)
    return elapsed


def main():
    served = os.path.join(work, "served")
    program = os.path.join(work, "program")
    os.makedirs(os.path.join(served, "updates/toefl/free"))
    os.makedirs(program)
    target = os.path.join(program, "quarrow-app")
    with open(target, "wb") as f:
        f.write(b"old program\n")

    package = os.path.join(served, "quarrow-app-0.5.0")
    with open(package, "wb") as f:
        for _ in range(package_mb):
            f.write(os.urandom(1_000_000))
    key, public, setting = make_key(work)
    # The updater's signature covers "quarrow-app {version}\n" and the package; the floor's the package alone.
    message = os.path.join(work, "message")
    with open(message, "wb") as out, open(package, "rb") as source:
        out.write(f"quarrow-app {VERSION}\n".encode())
        out.write(source.read())
    sign(key, message, os.path.join(work, "update.sig"))
    os.unlink(message)
    floor_signature = os.path.join(work, "floor.sig")
    sign(key, package, floor_signature)
    with open(os.path.join(work, "update.sig"), "rb") as f:
        signature = base64.b64encode(f.read()).decode()

    server, origin = serve(served)
    with open(os.path.join(served, "updates/toefl/free/latest.json"), "w") as f:
        json.dump({"version": VERSION, "url": f"{origin}/quarrow-app-0.5.0", "signature": signature}, f)

    os.environ.update(QUARROW_UPDATE_SERVER=origin, QUARROW_UPDATE_PUBKEY=setting, QUARROW_UPDATE_TARGET=target)
    core = Core(headless, os.path.join(work, "core"))
    figures = {"floor": [], "download": [], "install": [], "check": []}
    for _ in range(rounds + 1):  # the first round warms the page cache and is not counted
        floor = floor_round(f"{origin}/quarrow-app-0.5.0", program, public, floor_signature)
        offer, check = core.timed("updater|check")
        _, download = core.timed("updater|download", {"rid": offer["rid"]})
        running = os.open(target, os.O_RDONLY)
        _, install = core.timed("updater|install", {"rid": offer["rid"]})
        os.close(running)
        core.call("resources|close", {"rid": offer["rid"]})
        if os.path.getsize(target) != package_mb * 1_000_000:
            raise RuntimeError("the program file was not replaced")
        for name, value in (("floor", floor), ("download", download), ("install", install), ("check", check)):
            figures[name].append(value)
    core.close()
    server.shutdown()

    median = {name: statistics.median(values[1:]) for name, values in figures.items()}
    print(f"package {package_mb} MB, {rounds} rounds, medians")
    print(f"floor (curl -o + fsync + openssl pkeyutl -verify -rawin): {median['floor'] * 1e3:8.1f} ms")
    print(f"updater|download (stream + verify + fsync):             {median['download'] * 1e3:8.1f} ms"
          f"  = {median['download'] / median['floor']:.2f} x floor (target <= 1.3)")
    print(f"updater|install (rename + folder fsync):                {median['install'] * 1e3:8.1f} ms  (target <= 20)")
    print(f"updater|check (manifest over loopback):                 {median['check'] * 1e3:8.1f} ms  (target <= 50)")


main()

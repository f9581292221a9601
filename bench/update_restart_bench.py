#!/usr/bin/env python3
"""Driver of bench/update-restart.sh: cold starts and update restarts, round by round.

usage: update_restart_bench.py <quarrow-app> <bench key.pem> <port> <work folder> <rounds>

Times are read from the program's own lines (all on the wall clock, in ms):
"STAGE <name> <ms>" from the window program with QUARROW_BENCH_PAINT set,
"PAINTED <ms>" from the page's paint probe and "UPDATE downloaded <ms>"
from the bench page.
"""
import http.server
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
import base64
import json

app, key, port, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
VERSION = "0.5.0"
LIMIT_S = 60


class Served:
    """The manifest is offered once per update round; the package always."""

    manifest = b""
    armed = False
    package = ""


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/updates/toefl/free/latest.json" and Served.armed:
            Served.armed = False
            return self.reply(Served.manifest)
        if self.path == "/quarrow-app-" + VERSION:
            with open(Served.package, "rb") as f:
                return self.reply(f.read())
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def reply(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def prepare_package():
    """The program's own file as version 0.5.0, signed as the updater checks it."""
    Served.package = os.path.join(work, "quarrow-app-" + VERSION)
    shutil.copyfile(app, Served.package)
    message = os.path.join(work, "message")
    with open(message, "wb") as out, open(Served.package, "rb") as source:
        out.write(f"quarrow-app {VERSION}\n".encode())
        out.write(source.read())
    signature = os.path.join(work, "update.sig")
    subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", message, "-out", signature],
                   check=True)
    os.unlink(message)
    with open(signature, "rb") as f:
        encoded = base64.b64encode(f.read()).decode()
    url = f"http://127.0.0.1:{port}/quarrow-app-{VERSION}"
    Served.manifest = json.dumps({"version": VERSION, "url": url, "signature": encoded}).encode()


def start(program, folder, start_url=None):
    for sub in ("home", "data", "state", "config", "run"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    os.chmod(os.path.join(folder, "run"), 0o700)
    env = dict(os.environ, HOME=f"{folder}/home", XDG_DATA_HOME=f"{folder}/data", XDG_STATE_HOME=f"{folder}/state",
               XDG_CONFIG_HOME=f"{folder}/config", XDG_RUNTIME_DIR=f"{folder}/run", QUARROW_BENCH_PAINT="1")
    if start_url:
        env["QUARROW_START_URL"] = start_url
    log = open(os.path.join(folder, "out.log"), "wb")
    started_ms = time.time() * 1000
    process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    return process, os.path.join(folder, "out.log"), started_ms


class Log:
    """Reads the program's output as it grows; finds marks in order."""

    def __init__(self, path):
        self.path = path
        self.at = 0

    def next(self, pattern, since=None):
        """The number of the first match after the last one found (or after `since`)."""
        regex = re.compile(pattern)
        deadline = time.time() + LIMIT_S
        text = ""
        while time.time() < deadline:
            with open(self.path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            found = regex.search(text, self.at if since is None else since)
            if found:
                if since is None:
                    self.at = found.end()
                return float(found.group(1))
            time.sleep(0.01)
        raise RuntimeError(f"no {pattern!r} in {self.path}:\n" + text[-2000:])


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def cold_round(folder):
    process, path, started = start(app, folder)
    try:
        log = Log(path)
        main = log.next(r"STAGE main ([0-9.]+)")
        window = log.next(r"STAGE window ([0-9.]+)")
        painted = log.next(r"PAINTED ([0-9.]+)")
        return {"cold": painted - started, "cold: start until main": main - started,
                "cold: start until window": window - started}
    finally:
        stop(process)


def update_round(folder):
    program = os.path.join(folder, "program", "quarrow-app")
    os.makedirs(os.path.dirname(program))
    shutil.copy2(app, program)
    Served.armed = True
    process, path, started = start(program, folder, "/bench.html?suite=updateRestart")
    try:
        log = Log(path)
        downloaded = log.next(r"UPDATE downloaded ([0-9.]+)")
        restart = log.next(r"STAGE restart ([0-9.]+)")
        # The new program: replacing the old one's process ("exec"), or a process of its own ("started").
        handed = log.next(r"STAGE (?:exec|started) ([0-9.]+)")
        after_hand_over = log.at
        main = log.next(r"STAGE main ([0-9.]+)")
        window = log.next(r"STAGE window ([0-9.]+)")
        painted = log.next(r"PAINTED ([0-9.]+)")
        # The old window goes at the exec, or once the new program's page has loaded.
        try:
            gone = log.next(r"STAGE gone ([0-9.]+)", since=after_hand_over)
        except RuntimeError:
            gone = handed
        return {
            "download end until painted": painted - downloaded,
            "download end until restart call": restart - downloaded,
            "restart call until new program": handed - restart,
            "new program: until main": main - handed,
            "new program: until window": window - handed,
            "new program: until painted": painted - handed,
            "old window gone until painted": max(0.0, painted - gone),
        }
    finally:
        stop(process)


def main():
    prepare_package()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    cold_round(os.path.join(work, "warm-up"))  # the display server's first client and cold file caches
    results = []
    for n in range(rounds):
        # The order turns between rounds so that neither always runs on the warmer machine.
        pair = [lambda: cold_round(os.path.join(work, f"cold-{n}")),
                lambda: update_round(os.path.join(work, f"update-{n}"))]
        figures = {}
        for run in (pair if n % 2 == 0 else pair[::-1]):
            figures.update(run())
        results.append(figures)
    server.shutdown()
    print(f"{rounds} rounds, ms, median (min-max):")
    for name in results[0]:
        values = [r[name] for r in results]
        print(f"  {name:34s} {statistics.median(values):8.1f} ({min(values):.1f}-{max(values):.1f})")
    gap = [r["old window gone until painted"] - r["cold"] for r in results]
    print(f"  {'no window, minus the cold start':34s} {statistics.median(gap):8.1f} ({min(gap):.1f}-{max(gap):.1f})")


main()

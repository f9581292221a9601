#!/usr/bin/env python3
"""AI tool runs and the Gemini model list through quarrow-headless, each against
its floor measured in the same run.

usage: ai_bench.py <quarrow-headless> <stand-in script> <work folder>
"""
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

from headless_core import keyring_launcher

ROUNDS = int(os.environ.get("ROUNDS", "20"))
BIG = 64 << 20


class Core:
    def __init__(self, headless, env, launcher=()):
        self.child = subprocess.Popen([*launcher, headless], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True, env=env, bufsize=1)
        self.next_id = 1
        self.replies = {}
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.child.stdout:
            message = json.loads(line)
            if "id" in message:
                with self.lock:
                    self.replies[message["id"]] = (time.monotonic(), message)
                    self.lock.notify_all()

    def send(self, cmd, args):
        request_id = self.next_id
        self.next_id += 1
        self.child.stdin.write(json.dumps({"id": request_id, "cmd": cmd, "args": args}) + "\n")
        self.child.stdin.flush()
        return request_id

    def wait(self, request_id):
        with self.lock:
            self.lock.wait_for(lambda: request_id in self.replies)
            return self.replies.pop(request_id)

    def call(self, cmd, args):
        return self.wait(self.send(cmd, args))[1]

    def close(self):
        self.child.stdin.close()
        self.child.wait()


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def completion(provider, job=None):
    req = {"provider": provider, "model": "", "system": "", "prompt": "Say hi"}
    if job:
        req["job"] = job
    return {"req": req}


def calls(bin_dir, tool):
    try:
        return len(os.listdir(os.path.join(bin_dir, tool + ".calls")))
    except FileNotFoundError:
        return 0


def setup_tools(work, script):
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    os.makedirs(os.path.join(work, "tmp"))
    for tool in ("claude", "codex"):
        shutil.copy(script, os.path.join(bin_dir, tool))
    with open(os.path.join(bin_dir, "claude.out"), "w") as out:
        out.write('{"result":"hi","usage":{"output_tokens":1}}')
    with open(os.path.join(bin_dir, "codex.big"), "wb") as big:
        big.write(b"x" * BIG)
    with open(os.path.join(bin_dir, "codex.mode"), "w") as mode:
        mode.write("big\n")
    return bin_dir


def set_mode(bin_dir, tool, mode):
    with open(os.path.join(bin_dir, tool + ".mode"), "w") as out:
        out.write(mode + "\n")


def bench_complete(core, bin_dir, env):
    tool = os.path.join(bin_dir, "claude")
    floor, measured = [], []
    for _ in range(ROUNDS):
        start = time.monotonic()
        subprocess.run([tool, "-p", "--output-format", "json"], input=b"Say hi", capture_output=True,
                       cwd=env["TMPDIR"], env=env, check=True)
        floor.append(time.monotonic() - start)
        start = time.monotonic()
        reply = core.call("ai_complete", completion("claude-cli"))
        measured.append(time.monotonic() - start)
        assert reply.get("ok", {}).get("text") == "hi", reply
    f, m = statistics.median(floor), statistics.median(measured)
    print(f"ai_complete, tool answering at once: median {ms(m)}; spawn-and-read floor {ms(f)}; "
          f"target at most {ms(1.2 * f + 0.003)}: {'met' if m <= 1.2 * f + 0.003 else 'NOT met'}")


def bench_big(core, bin_dir, env):
    tool = os.path.join(bin_dir, "codex")
    floor, measured = [], []
    for _ in range(max(3, ROUNDS // 4)):
        start = time.monotonic()
        child = subprocess.Popen([tool, "exec"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=env, cwd=env["TMPDIR"])
        drains = [subprocess.Popen(["/bin/cat"], stdin=pipe, stdout=subprocess.DEVNULL)
                  for pipe in (child.stdout, child.stderr)]
        child.stdout.close()
        child.stderr.close()
        child.wait()
        for drain in drains:
            drain.wait()
        floor.append(time.monotonic() - start)
        start = time.monotonic()
        reply = core.call("ai_complete", completion("codex-cli"))
        measured.append(time.monotonic() - start)
        assert "err" in reply and "결과를 돌려주지 않았습니다" in reply["err"], str(reply)[:200]
    f, m = statistics.median(floor), statistics.median(measured)
    print(f"64 MiB on each stream: median {ms(m)}; drained by cat {ms(f)}; ratio {m / f:.2f} "
          f"(target at most 2.5): {'met' if m <= 2.5 * f else 'NOT met'}")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[1][0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def bench_many(headless, bin_dir, env):
    core = Core(headless, env)
    set_mode(bin_dir, "claude", "sleep 1")
    # Floor: the same 64 tools started and read by the bench itself, all at once.
    tool = os.path.join(bin_dir, "claude")
    start = time.monotonic()
    children = [subprocess.Popen([tool, "-p"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 cwd=env["TMPDIR"], env=env) for _ in range(64)]
    for child in children:
        child.stdin.write(b"Say hi")
        child.stdin.close()
    for child in children:
        child.stdout.read()
        child.stderr.read()
        child.wait()
    floor = time.monotonic() - start
    print(f"64 tools sleeping 1 s started and read by the bench itself: {ms(floor)}")
    start = time.monotonic()
    ids = [core.send("ai_complete", completion("claude-cli")) for _ in range(64)]
    answered = [core.wait(i) for i in ids]
    total = max(t for t, _ in answered) - start
    ok = sum(1 for _, r in answered if r.get("ok", {}).get("text") == "hi")
    print(f"64 runs of a tool sleeping 1 s: all answered in {ms(total)} ({ok} answers) "
          f"(target at most 1500 ms): {'met' if total <= 1.5 and ok == 64 else 'NOT met'}")

    set_mode(bin_dir, "claude", "sleep 1000")
    before = calls(bin_dir, "claude")
    ids = [core.send("ai_complete", completion("claude-cli", "bench-job")) for _ in range(64)]
    while calls(bin_dir, "claude") < before + 64:
        time.sleep(0.005)
    time.sleep(0.2)
    start = time.monotonic()
    core.send("ai_cancel_job", {"job": "bench-job"})
    answered = [core.wait(i) for i in ids]
    total = max(t for t, _ in answered) - start
    cancelled = sum(1 for _, r in answered if r.get("err") == "취소했습니다.")
    print(f"cancelling a job of 64 running tools: all answered in {ms(total)} ({cancelled} cancelled) "
          f"(target at most 200 ms): {'met' if total <= 0.2 and cancelled == 64 else 'NOT met'}")

    before = calls(bin_dir, "claude")
    for _ in range(64):
        core.send("ai_complete", completion("claude-cli"))
    while calls(bin_dir, "claude") < before + 64:
        time.sleep(0.005)
    time.sleep(0.2)
    pids = [int(p) for p in os.listdir(os.path.join(bin_dir, "claude.calls"))]
    start = time.monotonic()
    core.child.stdin.close()
    while any(alive(p) for p in pids) or core.child.poll() is None:
        time.sleep(0.002)
    total = time.monotonic() - start
    print(f"end of input with 64 tools running: core and tools gone in {ms(total)} "
          f"(target at most 1000 ms): {'met' if total <= 1.0 else 'NOT met'}")


class Models(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body leave at once, as a real server sends them
    body = json.dumps({"models": [{"name": f"models/gemini-{i}", "supportedGenerationMethods": ["generateContent"]}
                                  for i in range(50)]}).encode()

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)

    def log_message(self, *args):
        pass


def bench_models(headless, work, env):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Models)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    home = os.path.join(work, "keyring-home")
    os.makedirs(home)
    env = dict(env, HOME=home, XDG_DATA_HOME=home + "/data", XDG_STATE_HOME=home + "/state",
               QUARROW_GEMINI_BASE_URL=f"http://127.0.0.1:{server.server_address[1]}",
               PATH=os.environ["PATH"])
    core = Core(headless, env, keyring_launcher(work))
    assert core.call("ai_set_key", {"provider": "gemini", "key": "bench-key"}).get("ok", 1) is None
    key_reads, lists = [], []
    for _ in range(ROUNDS + 1):
        start = time.monotonic()
        core.call("ai_key_status", {})
        key_reads.append(time.monotonic() - start)
        start = time.monotonic()
        reply = core.call("ai_list_models", {"provider": "gemini", "cliPath": None})
        lists.append(time.monotonic() - start)
        assert len(reply.get("ok", [])) == 50, reply
    core.close()
    server.shutdown()
    k, m = statistics.median(key_reads[1:]), statistics.median(lists[1:])
    print(f"ai_list_models gemini (key read included): median {ms(m)}; key read alone (ai_key_status) {ms(k)} "
          f"(target at most 20 ms): {'met' if m <= 0.020 else 'NOT met'}")


CODEX_SLUGS = 300000


def bench_codex_models(core, bin_dir, env):
    """A codex model list of 300,000 distinct slugs, read by the core against the
    tool's own time to print it (the stand-in run and read by the bench)."""
    models = [{"slug": f"m{i:07d}", "priority": CODEX_SLUGS - i} for i in range(CODEX_SLUGS)]
    with open(os.path.join(bin_dir, "codex.debug.out"), "w") as out:
        json.dump({"models": models}, out)
    set_mode(bin_dir, "codex", "")
    tool = os.path.join(bin_dir, "codex")
    floor, measured = [], []
    for _ in range(3):
        start = time.monotonic()
        subprocess.run([tool, "debug", "models"], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                       cwd=env["TMPDIR"], check=True)
        floor.append(time.monotonic() - start)
        start = time.monotonic()
        reply = core.call("ai_list_models", {"provider": "codex-cli", "cliPath": None})
        measured.append(time.monotonic() - start)
        assert len(reply.get("ok", [])) == CODEX_SLUGS, str(reply)[:200]
    f, m = statistics.median(floor), statistics.median(measured)
    print(f"ai_list_models codex-cli, {CODEX_SLUGS} slugs: median {ms(m)}; the tool printing them {ms(f)}; "
          f"ratio {m / f:.2f}")


def main():
    headless, script, work = sys.argv[1:4]
    bin_dir = setup_tools(work, script)
    env = dict(os.environ, PATH=bin_dir, TMPDIR=os.path.join(work, "tmp"), HOME=work,
               XDG_DATA_HOME=work + "/data", XDG_STATE_HOME=work + "/state")
    core = Core(headless, env)
    bench_complete(core, bin_dir, env)
    bench_big(core, bin_dir, env)
    bench_codex_models(core, bin_dir, env)
    core.close()
    bench_many(headless, bin_dir, env)
    bench_models(headless, work, env)


if __name__ == "__main__":
    main()

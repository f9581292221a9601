#!/usr/bin/env python3
"""Times one package_read in a fresh quarrow-headless and reports its peak memory.

usage: package_read_bench.py <quarrow-headless> <set file> <data home>
Prints: seconds, bytes of media stored, and VmHWM before and after the call (KiB).
"""
import json
import os
import subprocess
import sys
import time


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def call(child, request_id, cmd, args):
    child.stdin.write(json.dumps({"id": request_id, "cmd": cmd, "args": args}) + "\n")
    child.stdin.flush()
    while True:
        reply = json.loads(child.stdout.readline())
        if reply.get("id") == request_id:
            return reply


def main():
    headless, set_file, data_home = sys.argv[1:4]
    env = dict(os.environ, XDG_DATA_HOME=data_home, XDG_STATE_HOME=data_home + "-state", HOME=data_home)
    child = subprocess.Popen([headless], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    # A first call brings up the worker pool and the archive folder, so the baseline includes them.
    call(child, 1, "read_audio", {"name": "aud-00000000000000000000000000000000.mp3"})
    baseline = vm_hwm_kib(child.pid)
    start = time.monotonic()
    reply = call(child, 2, "package_read", {"path": set_file})
    seconds = time.monotonic() - start
    peak = vm_hwm_kib(child.pid)
    child.stdin.close()
    child.wait()
    if "ok" not in reply:
        raise SystemExit("package_read failed: " + reply.get("err", "?"))
    raw = os.path.join(data_home, "com.quarrow.app", "raw")
    stored = sum(os.path.getsize(os.path.join(raw, name)) for name in reply["ok"]["media"])
    print(json.dumps({"seconds": seconds, "stored_bytes": stored, "hwm_before_kib": baseline, "hwm_after_kib": peak}))


if __name__ == "__main__":
    main()

"""Where the idle window's memory goes: the program and the same window with
an empty page, started in turn, each measured 3 s after its first paint as
bench/startup-and-memory.sh does; PSS per process (core, web process, network
process) and per kind of mapping, medians over the rounds, and the program's
excess over the empty page. File-backed PSS depends on what else maps the same
libraries on the machine (other WebKit programs running); the anonymous kinds
do not.

usage: idle_memory.py <quarrow-app> <work folder> <rounds>
"""
import collections
import os
import re
import signal
import statistics
import subprocess
import sys
import time

EMPTY_PAGE = "/bench.html?suite=emptyPage"
KINDS = ("anonymous", "heap", "file", "shared memory", "other")
MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$")


def tree(pid):
    """The process and all its descendants."""
    found = [pid]
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                for child in f.read().split():
                    found += tree(int(child))
        except OSError:
            pass
    return found


def kind_of(name):
    if not name:
        return "anonymous"
    if name == "[heap]":
        return "heap"
    if name.startswith("/memfd:") or name.startswith("/dev/shm") or name.startswith("/SYSV"):
        return "shared memory"
    if name.startswith("/"):
        return "file"
    return "other"


def role_of(pid, root):
    if pid == root:
        return "core"
    with open(f"/proc/{pid}/comm") as f:
        comm = f.read().strip()
    if comm.startswith("WebKitWebProces"):
        return "web process"
    if comm.startswith("WebKitNetworkPr"):
        return "network process"
    return "other process"


def measure(root):
    """PSS in KiB by (process role, mapping kind)."""
    pss = collections.Counter()
    for pid in tree(root):
        try:
            role = role_of(pid, root)
            kind = "other"
            with open(f"/proc/{pid}/smaps") as f:
                for line in f:
                    mapping = MAPPING.match(line)
                    if mapping:
                        kind = kind_of(mapping.group(2).strip())
                    elif line.startswith("Pss:"):
                        pss[(role, kind)] += int(line.split()[1])
        except OSError:
            continue
    return pss


def one_run(app, work, start_url):
    home = os.path.join(work, f"run-{time.monotonic_ns()}")
    for sub in ("home", "data", "state", "config", "run"):
        os.makedirs(os.path.join(home, sub))
    os.chmod(os.path.join(home, "run"), 0o700)
    env = dict(os.environ, HOME=f"{home}/home", XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
               XDG_CONFIG_HOME=f"{home}/config", XDG_RUNTIME_DIR=f"{home}/run", QUARROW_BENCH_PAINT="1")
    if start_url:
        env["QUARROW_START_URL"] = start_url
    log_path = os.path.join(home, "out.log")
    with open(log_path, "wb") as log:
        process = subprocess.Popen([app], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 6
        while time.monotonic() < deadline:
            with open(log_path, "rb") as f:
                if b"PAINTED " in f.read():
                    break
            time.sleep(0.02)
        else:
            raise RuntimeError("the page did not report painting")
        time.sleep(3)  # as bench/startup-and-memory.sh: the idle window after the start-up work
        return measure(process.pid)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def medians(runs):
    keys = {key for run in runs for key in run}
    return {key: statistics.median(run.get(key, 0) for run in runs) for key in keys}


def main():
    app, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    print(f"load average before: {open('/proc/loadavg').read().split()[:3]} on {os.cpu_count()} CPUs")
    one_run(app, work, None)  # warm-up, as in bench/startup-and-memory.sh
    program, empty = [], []
    for round_number in range(rounds):
        order = [(program, None), (empty, EMPTY_PAGE)]
        for runs, url in order if round_number % 2 == 0 else order[::-1]:
            runs.append(one_run(app, work, url))
    p, e = medians(program), medians(empty)
    roles = sorted({role for role, _ in set(p) | set(e)})
    print(f"median PSS in MiB over {rounds} rounds: program / empty page / excess")
    for role in roles:
        print(f"  {role}:")
        for kind in KINDS:
            a, b = p.get((role, kind), 0) / 1024, e.get((role, kind), 0) / 1024
            if a or b:
                print(f"    {kind:14s} {a:7.1f} {b:7.1f} {a - b:+7.1f}")
    total_p = statistics.median(sum(run.values()) for run in program) / 1024
    total_e = statistics.median(sum(run.values()) for run in empty) / 1024
    print(f"  total          {total_p:7.1f} {total_e:7.1f} {total_p - total_e:+7.1f}  ratio {total_p / total_e:.3f}")
    print(f"load average after: {open('/proc/loadavg').read().split()[:3]}")


if __name__ == "__main__":
    main()

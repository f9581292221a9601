#!/usr/bin/env python3
"""How long a staged restore's clearing holds anything up, measured through quarrow-headless in one run on one disk.

usage: restore_clearing_bench.py <quarrow-headless> <work folder> <files> <archive entries> <swap MiB>

Prints one line per figure, each beside `rm -rf` of a tree of as many files on the same disk (what a step
that removed the staged copy itself would have waited for):
- a start that finds a staged copy of <files> files left behind by a kill: until its first reply;
- the background removal of that copy, while the core runs;
- a cancel of a prepared copy holding <files> files;
- the program's end (standard input closed) at points of the prepare of an archive of <archive entries>
  recordings, until the process has exited;
- the start that swaps in a confirmed restore whose <swap MiB> of recordings all share their names with the
  live ones (each live one is read to tell whether it is whole), beside `sha256sum` of the same files.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

from headless_core import Core

headless, work, files, entries, swap_mib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])


def data_dir(home):
    return os.path.join(home, "data", "com.quarrow.app")


def write_files(folder, count):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        os.close(os.open(os.path.join(folder, f"extra-{i}"), os.O_WRONLY | os.O_CREAT, 0o644))


def rm_rf_seconds(count):
    tree = os.path.join(work, "rm-floor")
    write_files(os.path.join(tree, "raw"), count)
    subprocess.run(["sync"], check=True)
    started = time.perf_counter()
    subprocess.run(["rm", "-rf", tree], check=True)
    return time.perf_counter() - started


def study_database(path):
    """A fresh study database, made by the core itself."""
    home = os.path.join(work, "maker")
    core = Core(headless, home)
    core.call("sql|load", {"db": "sqlite:vrno.db"})
    core.close()
    shutil.copy(os.path.join(data_dir(home), "vrno.db"), path)
    shutil.rmtree(home)


def write_archive(path, database, recordings):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        archive.write(database, "vrno.db")
        for i in range(recordings):
            archive.writestr(f"raw/aud-{i:032x}.wav", b"RIFF recording")


def started_core(home):
    began = time.perf_counter()
    core = Core(headless, home)
    core.call("startup_notice")
    return core, time.perf_counter() - began


def wait_gone(path, limit):
    began = time.perf_counter()
    while os.path.exists(path) and time.perf_counter() - began < limit:
        time.sleep(0.05)
    return time.perf_counter() - began if not os.path.exists(path) else None


def end_during_prepare(home, archive, after):
    """Closes the core's input `after` seconds into the prepare; the seconds until it has exited."""
    core = Core(headless, home)
    core.call("startup_notice")
    core.send({"cmd": "restore_prepare", "args": {"source": archive}})
    time.sleep(after)
    closed = time.perf_counter()
    core.proc.stdin.close()
    core.proc.wait()
    return time.perf_counter() - closed


floor = rm_rf_seconds(files)
print(f"rm -rf of {files:,} files: {floor:.3f} s")

home = os.path.join(work, "learner")
staging = os.path.join(data_dir(home), "restore-staging")
write_files(os.path.join(staging, "raw"), files)
subprocess.run(["sync"], check=True)
core, start = started_core(home)
print(f"start with {files:,} staged files left behind: first reply after {start:.3f} s")
cleared = wait_gone(os.path.join(data_dir(home), "restore-discarded"), 600)
print(f"  their removal in the background: {cleared:.3f} s after the first reply" if cleared is not None
      else "  their removal in the background: not done within 600 s")

database = os.path.join(work, "study.db")
study_database(database)
small = os.path.join(work, "small.zip")
write_archive(small, database, 10)
core.call("restore_prepare", {"source": small})
write_files(os.path.join(staging, "raw"), files)
subprocess.run(["sync"], check=True)
_, cancel = core.timed("restore_cancel")
print(f"cancel of a prepared copy of {files:,} files: {cancel:.3f} s")
core.close()

large = os.path.join(work, "large.zip")
write_archive(large, database, entries)
print(f"archive of {entries:,} recordings: {os.path.getsize(large) / (1 << 20):.0f} MiB")
for after in (0.3, 1.0, 3.0, 10.0):
    ended = end_during_prepare(home, large, after)
    print(f"end {after:>4} s into its prepare: exited {ended:.3f} s after the input closed")
core, start = started_core(home)
print(f"start after those ends: first reply after {start:.3f} s")
core.close()


def committed_restore_of_shared_recordings(home, database, mib):
    """A confirmed restore of `database` whose recordings of 2 MiB each are the live ones as well."""
    data = data_dir(home)
    staging = os.path.join(data, "restore-staging")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(os.path.join(staging, "raw"))
    os.makedirs(os.path.join(data, "raw"))
    shutil.copy(database, os.path.join(data, "vrno.db"))
    shutil.copy(database, os.path.join(staging, "vrno.db"))
    token = "0123456789abcdef0123456789abcdef"
    with open(os.path.join(staging, "prepared"), "w") as mark:
        mark.write(token)
    size = 2 << 20
    for _ in range(mib // 2):
        body = b"RIFF" + os.urandom(size - 4)
        name = "aud-" + hashlib.sha256(body).hexdigest()[:32] + ".wav"
        for folder in (os.path.join(data, "raw"), os.path.join(staging, "raw")):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(body)
    with open(os.path.join(data, "restore-pending"), "w") as marker:
        marker.write(token)
    subprocess.run(["sync"], check=True)
    return os.path.join(data, "raw")


home = os.path.join(work, "swap")
raw = committed_restore_of_shared_recordings(home, database, swap_mib)
core, start = started_core(home)
core.close()
print(f"start that swaps in a restore of {swap_mib} MiB of recordings the archive holds: first reply after {start:.3f} s")
began = time.perf_counter()
subprocess.run(f"cat {raw}/* | sha256sum > /dev/null", shell=True, check=True)
print(f"  sha256sum of the same recordings: {time.perf_counter() - began:.3f} s")

#!/usr/bin/env python3
"""Backup figures measured through quarrow-headless, in one run on one disk.

usage: backup_bench.py <quarrow-headless> <work folder> <database MiB> <recordings MiB> <rounds>

Prints one line per figure:
- the backup archive of the database and the recordings; its two parts are
  also timed on their own: the recordings (an archive of them with a nearly
  empty database) against `dd bs=1M conv=fdatasync` of as many bytes, and the
  database entry (an archive of the database alone) against zlib's default
  level on the same snapshot, each measured right before;
- the daily snapshot ("VACUUM INTO" on the page's connection, plus the
  naming, listing and pruning commands around it);
- listing a backup folder of 1,000 automatic snapshots.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time
import zlib

from headless_core import Core

headless, work, db_mib, rec_mib, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
MIB = 1 << 20


def sql(core, query, values=()):
    return core.call("sql|execute", {"db": "sqlite:vrno.db", "query": query, "values": list(values)})


def fill_database(core):
    # Text much like the study tables hold: JSON and HTML with some repetition, some unique ids.
    sql(core, "CREATE TABLE IF NOT EXISTS bench_text (id INTEGER PRIMARY KEY, body TEXT)")
    rows = db_mib * MIB // 2048
    sql(core, f"""WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {rows})
        INSERT INTO bench_text (body) SELECT '{{"passage":"<p>' || hex(randomblob(256)) || '</p>","question":"Which of the following best describes the main idea of the passage?","choices":["' || hex(randomblob(64)) || '","The author argues that the policy was effective","The passage describes a process in the natural world","' || hex(randomblob(64)) || '"]}}' || substr(hex(zeroblob(600)), 1, 900) FROM n""")


def fill_recordings(raw):
    os.makedirs(raw, exist_ok=True)
    size = 2 * MIB
    chunk = os.urandom(size)
    for i in range(rec_mib * MIB // size):
        name = f"aud-{i:032x}.wav"
        with open(os.path.join(raw, name), "wb") as f:
            f.write(b"RIFF" + chunk[4:8] + b"WAVE" + chunk[12:])


def dd_rate(path, mib):
    started = time.perf_counter()
    subprocess.run(["dd", "if=/dev/zero", f"of={path}", "bs=1M", f"count={mib}", "conv=fdatasync", "status=none"], check=True)
    seconds = time.perf_counter() - started
    os.remove(path)
    return mib / seconds


def zlib_rate(path):
    with open(path, "rb") as f:
        data = f.read()
    started = time.perf_counter()
    deflate = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15)
    deflate.compress(data)
    deflate.flush()
    return len(data) / MIB / (time.perf_counter() - started)


def snapshot(core, folder, name):
    temporary = core.call("backup_snapshot_path", {"name": name, "dir": folder})
    sql(core, "VACUUM INTO $1", [temporary])
    return core.call("backup_snapshot_commit", {"path": temporary})


def archive_seconds(core, folder, dest, snap=None):
    snap = snap or snapshot(core, folder, "manual-2000-01-01_000000.db")
    entry, seconds = core.timed("backup_write_zip", {"snapshot": snap, "dest": dest, "dir": folder})
    return seconds, entry["bytes"]


def tiny_snapshot(folder):
    path = os.path.join(folder, "manual-2000-01-01_000001.db")
    subprocess.run(["python3", "-c", "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute('create table t(x)'); c.commit()", path], check=True)
    return path


def main():
    core = Core(headless, work)
    core.call("sql|load", {"db": "sqlite:vrno.db"})
    fill_database(core)
    data_dir = os.path.join(work, "data", "com.quarrow.app")
    raw = os.path.join(data_dir, "raw")
    raw_aside = os.path.join(data_dir, "raw-aside")
    backups = os.path.join(work, "backups")
    os.makedirs(backups, exist_ok=True)
    fill_recordings(raw)

    probe = snapshot(core, backups, "probe.db")
    db_bytes = os.path.getsize(probe)
    print(f"database snapshot: {db_bytes / MIB:.1f} MiB; recordings: {rec_mib} MiB in {len(os.listdir(raw))} files")

    for _ in range(rounds):
        dd = dd_rate(os.path.join(work, "dd.bin"), rec_mib)
        recordings, _ = archive_seconds(core, backups, os.path.join(work, "recordings.zip"), tiny_snapshot(backups))
        rec_rate = rec_mib / recordings
        zl = zlib_rate(probe)
        os.rename(raw, raw_aside)
        db_only, _ = archive_seconds(core, backups, os.path.join(work, "db-only.zip"))
        os.rename(raw_aside, raw)
        db_rate = db_bytes / MIB / db_only
        full, _ = archive_seconds(core, backups, os.path.join(work, "full.zip"))
        for name in ("full.zip", "db-only.zip", "recordings.zip"):
            os.remove(os.path.join(work, name))
        print(f"archive of both {full:.2f} s | recordings {rec_rate:.0f} MiB/s = {100 * rec_rate / dd:.0f}% of dd {dd:.0f} MiB/s (target >= 80%)"
              f" | database entry {db_rate:.1f} MiB/s = {100 * db_rate / zl:.0f}% of zlib level 6 {zl:.1f} MiB/s")

    core.call("backup_sync_recordings", {"dir": backups})  # the first day's copy of every recording
    times = []
    for _ in range(rounds):
        started = time.perf_counter()
        core.call("backup_sync_recordings", {"dir": backups})
        core.call("backup_list_auto", {"dir": backups})
        snapshot(core, backups, "auto-2000-01-01.db")
        core.call("backup_prune_auto", {"dir": backups})
        times.append(time.perf_counter() - started)
    print("daily snapshot of the database: " + ", ".join(f"{t:.2f} s" for t in times) + " (target <= 1 s)")

    listing = os.path.join(work, "listing")
    os.makedirs(listing)
    model = os.path.join(backups, "auto-2000-01-01.db")
    small = os.path.join(work, "small.db")
    subprocess.run(["python3", "-c", "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute('create table t(x)'); c.commit()", small], check=True)
    for i in range(1000):
        shutil.copyfile(small, os.path.join(listing, f"auto-{i:04d}-01-01.db"))
    del model
    times = []
    for _ in range(max(rounds, 5)):
        entries, seconds = core.timed("backup_list_auto", {"dir": listing})
        times.append(seconds * 1000)
    assert len(entries) == 1000, len(entries)
    print("listing 1,000 automatic snapshots: median %.1f ms, worst %.1f ms (target <= 20 ms)" % (statistics.median(times), max(times)))
    core.close()


main()

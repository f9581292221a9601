#!/usr/bin/env python3
"""Writes a set file with MiB of stored (uncompressed) media for the read benchmark.

usage: make_set_file.py <dest> <media MiB> [entry MiB]
"""
import hashlib
import os
import sys
import zipfile


def main():
    dest, total_mib = sys.argv[1], int(sys.argv[2])
    entry_mib = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    stamp = (1980, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(dest, "w") as archive:
        manifest = zipfile.ZipInfo("manifest.json", stamp)
        archive.writestr(manifest, '{\n  "format": 1\n}', compress_type=zipfile.ZIP_DEFLATED)
        archive.writestr(zipfile.ZipInfo("tests/1.json", stamp), '{"title":"bench","passages":[]}',
                         compress_type=zipfile.ZIP_DEFLATED)
        for _ in range(total_mib // entry_mib):
            audio = b"ID3" + os.urandom(entry_mib * 1024 * 1024 - 3)
            name = "aud-" + hashlib.sha256(audio).hexdigest()[:32] + ".mp3"
            archive.writestr(zipfile.ZipInfo("media/" + name, stamp), audio, compress_type=zipfile.ZIP_STORED)
    # The file must be on the disk before timing starts, or its write-back competes with the read.
    with open(dest, "rb") as f:
        os.fsync(f.fileno())


if __name__ == "__main__":
    main()

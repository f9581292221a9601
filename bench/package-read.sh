#!/usr/bin/env bash
# package_read of a set file with 200 MiB of stored media, against the write
# speed that `dd bs=1M conv=fdatasync` reaches on the same disk in the same run,
# and the reader's peak memory above the process's baseline.
#
# usage: bench/package-read.sh [path of quarrow-headless]   (default: build/quarrow-headless)
# BENCH_DIR picks the folder (and so the disk) to work in; ROUNDS the number of rounds (5).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
headless="${1:-$here/../build/quarrow-headless}"
rounds="${ROUNDS:-5}"
media_mib=200
[ -x "$headless" ] || { echo "no quarrow-headless at $headless" >&2; exit 1; }

work="$(mktemp -d "${BENCH_DIR:-/var/tmp}/quarrow-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "disk: $(df --output=source "$work" | tail -1), folder $work"
# The reader hashes every byte with SHA-256 on four to eight helper threads, so
# the processor's hashing speed and the machine's load bound it as well.
sha_kb=$(openssl speed -seconds 1 -bytes 1048576 -evp sha256 2>/dev/null | awk '/^sha256/ {print $2}' | tr -d k)
echo "SHA-256 on one core: $(python3 -c "print(f'{$sha_kb * 1000 / 1048576:.0f}')") MiB/s; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$here/make_set_file.py" "$work/set.vrno" "$media_mib"
echo "set file: $(stat -c %s "$work/set.vrno") bytes, ${media_mib} MiB of stored media"

dd_rates=()
read_rates=()
for round in $(seq 1 "$rounds"); do
  start=$(date +%s.%N)
  dd if=/dev/zero of="$work/dd.bin" bs=1M count="$media_mib" conv=fdatasync status=none
  end=$(date +%s.%N)
  rm -f "$work/dd.bin"
  # Settle the removal (the disk may be mounted with discard) so it is not charged to the next timing.
  sync
  dd_rate=$(python3 -c "print(f'{$media_mib / ($end - $start):.1f}')")

  result=$(python3 "$here/package_read_bench.py" "$headless" "$work/set.vrno" "$work/data-$round")
  rm -rf "$work/data-$round" "$work/data-$round-state"
  sync
  line=$(python3 -c "
import json, sys
r = json.loads(sys.argv[1])
mib = r['stored_bytes'] / 1048576
extra = (r['hwm_after_kib'] - r['hwm_before_kib']) / 1024
print(f\"{mib / r['seconds']:.1f} package_read {mib / r['seconds']:.1f} MiB/s ({r['seconds']:.2f} s for {mib:.0f} MiB stored);\"
      f\" peak memory +{extra:.1f} MiB (VmHWM {r['hwm_before_kib']} -> {r['hwm_after_kib']} KiB)\")" "$result")
  read_rate=${line%% *}
  echo "round $round: dd ${dd_rate} MiB/s; ${line#* }"
  dd_rates+=("$dd_rate")
  read_rates+=("$read_rate")
done

python3 - "${dd_rates[*]}" "${read_rates[*]}" <<'PY'
import statistics, sys
dd = [float(x) for x in sys.argv[1].split()]
rd = [float(x) for x in sys.argv[2].split()]
ratio = statistics.median(rd) / statistics.median(dd)
print(f"median: dd {statistics.median(dd):.1f} MiB/s, package_read {statistics.median(rd):.1f} MiB/s, "
      f"ratio {ratio * 100:.0f}% (target at least 80%)")
PY

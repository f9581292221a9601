#!/usr/bin/env bash
# The set writer's sidebar entry in the window's own web view: it sits in the
# library group and opens the writer's page with its form.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
line=$(bash "$root/bench/run-page-bench.sh" writerEntryChecks)
echo "$line"
json=${line#BENCH writerEntryChecks }
python3 - "$json" <<'PY'
import json, sys
got = json.loads(sys.argv[1])
want = {"writer_entry": 1, "entry_in_library_group": 1, "writer_page": 1, "entry_active": 1, "form_shown": 1}
bad = {k: got.get(k) for k, v in want.items() if got.get(k) != v}
if bad:
    sys.exit(f"FAIL: {bad}")
print("ok: the sidebar's set writer entry opens the writer's page")
PY

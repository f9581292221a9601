#!/usr/bin/env bash
# The review aids in the window's own web view: the dictionary and its licence
# note served over app://, and a word spoken from start to end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
line=$(bash "$root/bench/run-page-bench.sh" reviewChecks)
echo "$line"
json=${line#BENCH reviewChecks }
python3 - "$json" <<'PY'
import json, sys
got = json.loads(sys.argv[1])
want = {"dict_scheme_app": 1, "dict_status_ok": 1, "dict_type_json": 1, "dict_headwords": 11053, "licence_ok": 1,
        "speech_started": 1, "speech_ended": 1, "speech_error": 0}
bad = {k: got.get(k) for k, v in want.items() if got.get(k) != v}
if bad:
    sys.exit(f"FAIL: {bad}")
print("ok: dictionary served over app://, word spoken from start to end")
PY

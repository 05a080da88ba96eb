#!/usr/bin/env bash
# The engine against curl on the same game from the local publisher:
#   bench/engine_vs_curl.sh [build folder] [files] [total bytes] [rounds]
# (defaults: build-bench, 1000 files, 1 GiB, 3 rounds; stored plain). Each
# round, one after the other on the same machine: curl --parallel (16 at a
# time, as many as the engine) fetching every file to disk, openssl dgst
# -sha256 over the fetched files, and one engine session (which hashes while
# it downloads, verifies, then moves the files into place). Prints every
# round and the medians against the goals: the engine's wall time no more
# than curl's, its CPU time (user + system, every thread) no more than curl's
# and openssl's together, its peak resident memory at most 40 MB.
set -euo pipefail
build=${1:-build-bench}
files=${2:-1000}
total=${3:-1073741824}
rounds=${4:-3}
work=$(mktemp -d)
publisher_pid=
cleanup() {
  [ -n "$publisher_pid" ] && kill "$publisher_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/orbweld-publisher" --files "$files" --total-bytes "$total" --store plain >"$work/publisher.out" &
publisher_pid=$!
for _ in $(seq 100); do
  grep -q '^repository ' "$work/publisher.out" 2>/dev/null && break
  sleep 0.1
done
repository=$(sed -n 's/^repository //p' "$work/publisher.out")
[ -n "$repository" ] || { echo "publisher did not start" >&2; exit 1; }

curl -s -X POST -H 'Content-Type: application/json' -d '{"game_id":55555,"branch_id":1}' "$repository" >"$work/answer.json"
python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
answer = json.load(open(work + "/answer.json"))
lines = []
for info, root in ((answer["version_info"], "game"), (answer.get("launcher_version_info", {}), "launcher")):
    for f in json.loads(info.get("cos_repo_files", "[]")):
        lines.append('url = "%s"\noutput = "%s/curl/%s/%s"\n' % (f["url"], work, root, f["path"]))
open(work + "/curl.config", "w").write("".join(lines))
PY

measure() {  # label, command...: appends "label wall user system peak_kb" to the figures
  local label=$1
  shift
  /usr/bin/time -f "$label %e %U %S %M" -a -o "$work/figures" "$@" >/dev/null
}

for round in $(seq "$rounds"); do
  sync
  measure curl curl -s --no-progress-meter --parallel --parallel-max 16 --create-dirs -K "$work/curl.config"
  measure openssl bash -c "find '$work/curl' -type f -print0 | xargs -0 openssl dgst -sha256"
  rm -rf "$work/curl"
  sync
  mkdir -p "$work/engine"
  measure engine "$build/bench/engine_download_bench" "$work/engine" "$repository"
  rm -rf "$work/engine"
  echo "round $round done" >&2
done

python3 - "$work/figures" "$files" "$total" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 5:
        rows.setdefault(parts[0], []).append([float(x) for x in parts[1:]])
def med(label, i):
    return statistics.median(r[i] for r in rows[label])
print(f"engine beside curl --parallel, {sys.argv[2]} files, {int(sys.argv[3]) / 2**30:.2f} GiB plain, "
      f"{len(rows['engine'])} rounds (medians; each round: wall s, cpu s, peak MB)")
for label in ("curl", "openssl", "engine"):
    each = ", ".join(f"{r[0]:.2f}/{r[1] + r[2]:.2f}/{r[3] / 1024:.0f}" for r in rows[label])
    print(f"  {label:8} wall {med(label, 0):6.2f} s  cpu {med(label, 1) + med(label, 2):6.2f} s "
          f"(user {med(label, 1):.2f}, system {med(label, 2):.2f})  peak {med(label, 3) / 1024:5.1f} MB   [{each}]")
wall_ratio = med("engine", 0) / med("curl", 0)
cpu_ratio = (med("engine", 1) + med("engine", 2)) / (med("curl", 1) + med("curl", 2) + med("openssl", 1) + med("openssl", 2))
peak = med("engine", 3) / 1024
print(f"  engine wall / curl wall {wall_ratio:.2f} (goal <= 1.0: {'met' if wall_ratio <= 1.0 else 'MISSED'})")
print(f"  engine cpu / (curl + openssl) cpu {cpu_ratio:.2f} (goal <= 1.0: {'met' if cpu_ratio <= 1.0 else 'MISSED'})")
print(f"  engine peak resident {peak:.1f} MB (goal <= 40: {'met' if peak <= 40 else 'MISSED'})")
PY

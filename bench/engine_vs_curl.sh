#!/usr/bin/env bash
# The engine against curl on the same game from the local publisher:
#   bench/engine_vs_curl.sh [build folder] [files] [total bytes]
# (defaults: build, 1000 files, 1 GiB, stored plain). Prints wall and CPU time
# and peak resident memory of curl --parallel (16 at a time) fetching every
# file, of openssl dgst -sha256 over the fetched files, and of one engine
# session (which verifies while it downloads and then moves the files into
# place).
set -euo pipefail
build=${1:-build}
files=${2:-1000}
total=${3:-1073741824}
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

measure() {  # label, command...
  local label=$1
  shift
  /usr/bin/time -f "$label: wall %e s, cpu %U + %S s, peak resident %M KB" "$@" >/dev/null
}

sync
measure "curl --parallel" curl -s --no-progress-meter --parallel --parallel-max 16 --create-dirs -K "$work/curl.config"
measure "openssl dgst -sha256" bash -c "find '$work/curl' -type f -print0 | xargs -0 openssl dgst -sha256"
rm -rf "$work/curl"
sync
mkdir -p "$work/engine"
measure "engine session" "$build/bench/engine_download_bench" "$work/engine" "$repository"

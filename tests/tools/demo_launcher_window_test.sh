#!/usr/bin/env bash
# The demo launcher's window, on the virtual display of run_under_xvfb.sh:
#   demo_launcher_window_test.sh <demo launcher> click
#     without a display it only records; as the installer ("-i") it shows
#     nothing; as the game its window appears and a click closes it;
#   demo_launcher_window_test.sh <demo launcher> by-itself
#     the window closes by itself after its few seconds.
set -euo pipefail

launcher=$(realpath "$1")
case_name=$2

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null 2>&1; then
  echo "X11 tests skipped: no virtual display or no xdotool"
  exit 0
fi

# The system's Python (setup installs it), not a version manager's shim
# that may stand first on PATH and take seconds to start.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game folder"
export ORBWELD_DEMO_LAUNCHER_RECORD=$work/runs.jsonl

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The ids of the game's visible windows (none: empty).
game_windows() { xdotool search --onlyvisible --name '^Orbweld$' 2>/dev/null || true; }

# Waits up to `tenths` tenths of a second for `condition` to hold.
wait_until() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
window_shown() { [ -n "$(game_windows)" ]; }
window_gone() { [ -z "$(game_windows)" ]; }

# Runs the launcher from the game's folder; it must record and end at once.
run_launcher() {
  (cd "$work/game folder" && timeout 5 "$launcher" "$@") || fail "the launcher failed ($*)"
}

check_last_record() {
  local expected_argv=$1
  "$python" - "$ORBWELD_DEMO_LAUNCHER_RECORD" "$expected_argv" "$work/game folder" <<'PY' || fail "record: $(tail -n 1 "$ORBWELD_DEMO_LAUNCHER_RECORD")"
import json, sys
run = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert run["argv"][1:] == json.loads(sys.argv[2]), run
assert run["cwd"] == sys.argv[3], run
PY
}

window_gone || fail "a game window is there before the test"

case $case_name in
  click)
    (unset DISPLAY; run_launcher --headless "a b")
    check_last_record '["--headless", "a b"]'
    run_launcher -i
    check_last_record '["-i"]'
    sleep 1
    window_gone || fail "the installer's run showed the game's window"

    run_launcher --play
    check_last_record '["--play"]'
    wait_until 100 window_shown || fail "no window after the game was started"
    id=$(game_windows | head -n 1)
    xdotool mousemove --sync --window "$id" 40 40 click 1
    wait_until 50 window_gone || fail "the window stayed after a click"
    ;;
  by-itself)
    run_launcher
    wait_until 100 window_shown || fail "no window after the game was started"
    start=$(date +%s%N)
    wait_until 60 window_gone || fail "the window did not close by itself"
    shown_ms=$((($(date +%s%N) - start) / 1000000))
    [ "$shown_ms" -ge 1500 ] || fail "the window closed after only $shown_ms ms"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok"

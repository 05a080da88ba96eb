#!/usr/bin/env bash
# scripts/demo --silent on an already-built tree, with a tiny game:
#   demo_script_test.sh <scripts/demo> <build dir> complete
#     the game is installed byte for byte, the configuration beside the
#     program is enciphered, the state stays in the demo folder, and the
#     summary names the status, the folder and the log;
#   demo_script_test.sh <scripts/demo> <build dir> interrupted
#     a Ctrl-C (SIGINT) in the middle of a throttled download into a folder
#     that existed before stops the downloader through its own exit and then
#     the publisher; the partial files and the player's own file stay.
set -euo pipefail

demo=$1
build_dir=$2
case_name=$3

# The system's Python (setup installs it), not a version manager's shim
# that may stand first on PATH and take seconds to start.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3

work=$(mktemp -d)
demo_pid=""
cleanup() {
  if [ -n "$demo_pid" ]; then kill -KILL "$demo_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2
  cat "$work/out" >&2 || true
  exit 1
}

demo_dir=$work/demo
game_dir=$demo_dir/games/Orbweld
unset DISPLAY WAYLAND_DISPLAY
# The demo's own state folders must be used, whatever the caller's are.
export XDG_CONFIG_HOME=$work/caller-config XDG_DATA_HOME=$work/caller-data ORBWELD_STATE_DIR=$work/caller-state

# POSTs a body; fails without an answer.
http_post() {
  "$python" - "$1" "$2" 2>/dev/null <<'PY'
import sys, urllib.request
urllib.request.urlopen(urllib.request.Request(sys.argv[1], data=sys.argv[2].encode()), timeout=5)
PY
}

wait_until() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

case $case_name in
  complete)
    status=0
    timeout 100 bash "$demo" --silent --build-dir "$build_dir" --demo-dir "$demo_dir" --files 4 --size 300000 \
      >"$work/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "the demo exited with $status"

    grep -q "demo: exit status 0 (code 0): done" "$work/out" || fail "no status line"
    grep -q "demo: the game is installed in $game_dir\$" "$work/out" || fail "no install folder line"
    grep -q "demo: log file $demo_dir/program/Logs/.*\.log\$" "$work/out" || fail "no log line"
    grep -Eq '\[#+-*\] +[0-9]+%  .* / .*/s' "$work/out" || fail "no progress line"

    # The demo game's files: four data files of 300,000 bytes in all, and the launcher.
    [ "$(find "$game_dir/data" -type f | wc -l)" -eq 4 ] || fail "not four data files"
    [ "$(cat "$game_dir"/data/*.dat | wc -c)" -eq 300000 ] || fail "the data files do not add up to the game"
    cmp -s "$game_dir/launcher/orbweld-launcher" "$build_dir/tools/orbweld-demo-launcher" ||
      fail "the installed launcher differs from the served one"
    [ ! -e "$game_dir/.skiffet-staging" ] || fail "the staging folder stayed"
    # Installed (-i) and then started from the launcher's folder.
    runs=$demo_dir/run/launcher_runs.jsonl
    [ "$(wc -l <"$runs")" -eq 2 ] || fail "the launcher did not run twice: $(cat "$runs")"
    head -n 1 "$runs" | grep -q '"-i"' || fail "the first run is not the installer's"

    # Shipped as a deployment ships it: enciphered, no debug mode.
    program_dir=$demo_dir/program
    [ ! -e "$program_dir/debug.ini" ] || fail "debug.ini beside the program"
    ! grep -q "Quilldrop" "$program_dir/Quilldrop.xml" || fail "Quilldrop.xml is plain"
    "$build_dir/tools/orbweld-config-cipher" decipher "$program_dir/Quilldrop.xml" "$work/plain.xml" ||
      fail "Quilldrop.xml does not decipher with the build's key"
    grep -Eq '<RepoUri>http://127\.0\.0\.1:[0-9]+/repository</RepoUri>' "$work/plain.xml" ||
      fail "the repository address is not the local publisher's"

    # The registration went into the demo's stores, never the caller's.
    [ -s "$demo_dir/state/registry.json" ] || fail "no registry store in the demo folder"
    grep -qx 'MimeType=x-scheme-handler/orbweldlauncher;' \
      "$demo_dir/data/applications/orbweld-orbweldlauncher.desktop" || fail "no desktop entry for the link protocol"
    grep -qx 'x-scheme-handler/orbweldlauncher=orbweld-orbweldlauncher.desktop;' "$demo_dir/config/mimeapps.list" ||
      fail "the link protocol is not the demo desktop's default"
    [ ! -e "$work/caller-state" ] && [ ! -e "$work/caller-config" ] && [ ! -e "$work/caller-data" ] ||
      fail "the demo wrote into the caller's state folders"
    ;;

  interrupted)
    # A folder that was there before the run (with the player's own file)
    # is kept on a quit, and with it what arrived.
    mkdir -p "$game_dir"
    echo "my notes" >"$game_dir/notes of mine.txt"
    # A background job of a script starts with SIGINT ignored; a terminal's
    # Ctrl-C would reach the demo, so it gets SIGINT back.
    # 200 KB/s: the download lasts long enough to be stopped in the middle.
    (trap - INT; exec bash "$demo" --silent --build-dir "$build_dir" --demo-dir "$demo_dir" --files 8 --size 4M \
      --rate 200K) >"$work/out" 2>&1 &
    demo_pid=$!
    wait_until 300 grep -q '^demo: publisher at ' "$work/out" || fail "the publisher did not start"
    publisher=$(sed -n 's/^demo: publisher at //p' "$work/out")
    staged() { [ -n "$(find "$game_dir/.skiffet-staging" -type f -size +0 2>/dev/null | head -n 1)" ]; }
    wait_until 300 staged || fail "no bytes arrived"
    kill -INT "$demo_pid"
    status=0
    timeout 30 tail --pid="$demo_pid" -f /dev/null || fail "the demo did not end after Ctrl-C"
    wait "$demo_pid" || status=$?
    demo_pid=""
    [ "$status" -eq 130 ] || fail "the demo exited with $status, not 130"

    # The downloader stopped through its own exit (its log's last line holds
    # the code), then ended by the SIGTERM the demo passed on; the publisher
    # is gone, the partial files stay.
    grep -q "demo: stopping the downloader and the publisher" "$work/out" || fail "no stop line"
    grep -q '^demo: exit status 143 (code 0): ended by SIGTERM' "$work/out" ||
      fail "the downloader did not stop by itself, then end by the signal"
    ! http_post "$publisher/control" '{}' || fail "the publisher still answers"
    [ -d "$game_dir/.skiffet-staging" ] || fail "the staging folder was not kept for a resume"
    [ "$(cat "$game_dir/notes of mine.txt")" = "my notes" ] || fail "the player's file was lost"
    grep -q "demo: the install folder $game_dir holds what arrived" "$work/out" || fail "no folder line"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "ok"

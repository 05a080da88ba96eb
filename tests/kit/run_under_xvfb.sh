#!/usr/bin/env bash
# Runs a command against a virtual X display of its own (Xvfb), so that the
# X11 tests need no desktop. Without Xvfb the command runs without a
# display and its X11 tests skip themselves with a message.
set -uo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run_under_xvfb: Xvfb is not installed (scripts/setup installs it); running without a display"
  unset DISPLAY
  exec "$@"
fi

display_file=$(mktemp)
exec 3>"$display_file"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$display_file"' EXIT

for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  sleep 0.05
done
number=$(tr -d '[:space:]' <"$display_file")
if [ -z "$number" ]; then
  echo "run_under_xvfb: Xvfb did not start; running without a display"
  unset DISPLAY
  "$@"
  exit $?
fi

export DISPLAY=":$number"
export ORBWELD_KIT_XVFB=1
"$@"

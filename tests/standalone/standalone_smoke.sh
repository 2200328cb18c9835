#!/usr/bin/env bash
# Starts the program with a fresh home folder (no saved device setup) and checks that it is still
# running with a window titled "Brimvolter" after a few seconds.
set -u
program="$1"
if [ -z "${DISPLAY:-}" ]; then
  echo "no display: run the tests under xvfb-run"
  exit 1
fi
# Wait for the display lock the editor tests hold while they use real input (EditorHarness.cpp),
# so the program's window never opens over theirs.
lockfile="/tmp/brimvolter-editor-tests-display$(printf '%s' "$DISPLAY" | tr ':/' '__').lock"
exec 9>>"$lockfile"
flock 9
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The editor's automatic update check goes to a closed local port, never to the maker's site.
HOME="$home" XDG_CONFIG_HOME="$home/.config" BRIMVOLTER_UPDATE_URL="http://127.0.0.1:1/wp-json/qvt/v1/latest" "$program" >"$home/out.log" 2>&1 &
pid=$!
found=0
for _ in $(seq 1 40); do
  sleep 0.5
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program exited early:"; cat "$home/out.log"; exit 1
  fi
  if xwininfo -root -tree 2>/dev/null | grep -q '"Brimvolter"'; then
    found=1; break
  fi
done
kill "$pid" 2>/dev/null
for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
kill -9 "$pid" 2>/dev/null
if [ "$found" -ne 1 ]; then
  echo "no window titled Brimvolter appeared"; cat "$home/out.log"; exit 1
fi
echo "window found"

#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox) running there: the
# window tests need one for embedded plug-in views, focus and native window properties. The
# window manager is started once for the whole test run, so no test waits for it or races to start
# it, and it ends with the command.
set -u
if [ -z "${DISPLAY:-}" ]; then
  exec "$@"
fi
wm_running() {
  local id
  id=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*' | head -n 1)
  [ -n "$id" ] && xprop -id "$id" -notype _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
}
wm_pid=""
if ! wm_running; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 100); do
    wm_running && break
    sleep 0.1
  done
  wm_running || echo "warning: the window manager did not start" >&2
fi
"$@"
status=$?
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
exit $status

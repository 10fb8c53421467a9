#!/usr/bin/env bash
# Runs a command on a virtual display with a window manager, for tests of real desktop
# windows such as dialogs, which need the window manager's properties to exist.
# usage: on-virtual-desktop.sh <command> [arguments...]
set -euo pipefail

inner=$(cat <<'INNER'
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
manager=$!
# The window manager's properties must exist before any window is made; on a loaded machine
# it can take a while to start.
ready=""
for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { ready=yes; break; }
    sleep 0.1
done
[ -n "$ready" ] || { echo "the window manager did not start"; kill "$manager" 2>/dev/null; exit 1; }
"$@"
status=$?
kill "$manager" 2>/dev/null
exit "$status"
INNER
)

xvfb-run -a -s "-screen 0 1920x1400x24" bash -c "$inner" desktop "$@"

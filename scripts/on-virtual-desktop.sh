#!/usr/bin/env bash
# Runs a command on a virtual display with a window manager, for tests of real desktop
# windows such as dialogs, which need the window manager's properties to exist.
# usage: on-virtual-desktop.sh <command> [arguments...]
set -euo pipefail

inner=$(cat <<'INNER'
log=$(mktemp)
matchbox-window-manager -use_titlebar no >"$log" 2>&1 &
manager=$!
# The window manager's properties must exist before any window is made; on a loaded machine
# it can take a while to start, and one that gave up early (the display still coming up) is
# started again.
ready=""
for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { ready=yes; break; }
    if ! kill -0 "$manager" 2>/dev/null; then
        matchbox-window-manager -use_titlebar no >>"$log" 2>&1 &
        manager=$!
    fi
    sleep 0.1
done
if [ -z "$ready" ]; then
    echo "the window manager did not start on $DISPLAY:"; cat "$log"
    kill "$manager" 2>/dev/null; rm -f "$log"; exit 1
fi
rm -f "$log"
"$@"
status=$?
kill "$manager" 2>/dev/null
exit "$status"
INNER
)

xvfb-run -a -s "-screen 0 1920x1400x24" bash -c "$inner" desktop "$@"

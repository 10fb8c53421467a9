#!/usr/bin/env bash
# Runs a command on a virtual display with a window manager, for tests of real desktop
# windows such as dialogs, which need the window manager's properties to exist.
# usage: on-virtual-desktop.sh <command> [arguments...]
set -euo pipefail

inner=$(cat <<'INNER'
matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
manager=$!
for _ in $(seq 1 40); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$@"
status=$?
kill "$manager" 2>/dev/null
exit "$status"
INNER
)

xvfb-run -a -s "-screen 0 1920x1400x24" bash -c "$inner" desktop "$@"

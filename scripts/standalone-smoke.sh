#!/usr/bin/env bash
# Starts the standalone program on a virtual display, waits for its window, saves a
# screenshot, closes the window with its close button and checks that it quits cleanly.
# usage: standalone-smoke.sh <program> <screenshot.png>
set -euo pipefail
program="$1"
shot="$2"

inner=$(cat <<'INNER'
set -u
program="$1"; shot="$2"
"$program" &
pid=$!
wid=""
for _ in $(seq 1 60); do
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing a window"; exit 1; }
    wid=$(xdotool search --name "^Tessaline Delay$" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
done
[ -n "$wid" ] || { echo "no window appeared"; kill "$pid"; exit 1; }
sleep 1.5
import -window root "$shot"
width=$(xwininfo -id "$wid" | awk '/Width:/ { print $2 }')
# The close button sits at the right end of the program's own title bar.
xdotool mousemove --window "$wid" $((width - 20)) 16 click 1
for _ in $(seq 1 40); do
    sleep 0.25
    kill -0 "$pid" 2>/dev/null || break
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit after its window was closed"
    kill -KILL "$pid"
    exit 1
fi
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { echo "the program quit with status $status"; exit 1; }
echo "window shown, screenshot saved, program quit cleanly"
INNER
)

mkdir -p "$(dirname "$shot")"
# A private home and configuration folder, so a run never touches the user's own settings
# or presets; it goes away afterwards.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$inner" smoke "$program" "$shot"

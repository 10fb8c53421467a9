#!/usr/bin/env bash
# Starts the standalone program on a virtual display, waits for its window, saves screenshots
# of it as it opens, with its options menu open, with its guide sheet open, at its smallest and
# at its largest size (dragging the window's corner as a user would, and checking that the
# window keeps its limits), closes it with its close button and checks that it quits cleanly.
# usage: standalone-smoke.sh <program> <screenshot.png>
#   The screenshots are <screenshot.png> and, beside it, <screenshot>-1240x840.png,
#   <screenshot>-options-menu.png, <screenshot>-guide.png, <screenshot>-smallest.png and
#   <screenshot>-largest.png.
set -euo pipefail
program="$1"
shot="$2"

inner=$(cat <<'INNER'
set -u
source "$1"
program="$2"; shot="$3"
base="${shot%.png}"
start_standalone "$program" || exit 1

size() { xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'; }

# The pointer rests outside the window, so that no tooltip or hover shows in a screenshot.
park() { xdotool mousemove 1915 1395; sleep 1.5; }

# Drags the window's bottom-right corner (the editor's resizer) to a point of the screen.
drag_corner_to() {
    # From the screen's top left, so the largest window fits whatever moved it meanwhile.
    xdotool windowmove --sync "$wid" 0 0 2>/dev/null || xdotool windowmove "$wid" 0 0
    sleep 0.2
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    local cx=$((X + WIDTH - 6)) cy=$((Y + HEIGHT - 6))
    xdotool mousemove "$cx" "$cy"; sleep 0.3
    xdotool mousedown 1; sleep 0.2
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((cx + ($1 - cx) * i / 8)) $((cy + ($2 - cy) * i / 8)); sleep 0.1
    done
    xdotool mouseup 1
}

# On a loaded machine the program can lag behind a quick drag and stop short of the pointer;
# a user would drag again, so the corner is dragged until the size stops changing.
drag_until_settled() {
    local before="" now
    for _ in 1 2 3; do
        drag_corner_to "$1" "$2"
        park
        now=$(size)
        [ "$now" = "$before" ] && break
        before="$now"
    done
}

xdotool windowmove "$wid" 0 0
park
import -window "$wid" "$shot"
cp "$shot" "$base-1240x840.png"
read -r openWidth openHeight < <(size)
# What the program's own title bar and notices add around the editor, which opens at 1240 x 840.
extraWidth=$((openWidth - 1240)); extraHeight=$((openHeight - 840))

# The editor sits at the bottom of the program's window, between equal side borders.
edgeX=$((extraWidth / 2)); edgeY=$((extraHeight - extraWidth / 2))

# The options menu, opened from the header's "..." (30 x 28 at the right end of the header).
xdotool mousemove --window "$wid" $((edgeX + 1240 - 25)) $((edgeY + 23)) click 1
sleep 1
# From the window's own top left: on a busy machine the program may still centre its window
# after the move above, which left the menu outside a crop of the screen's corner.
eval "$(xdotool getwindowgeometry --shell "$wid")"
import -window root -crop "1500x1000+$((X < 420 ? X : 420))+$((Y < 400 ? Y : 400))" "$base-options-menu.png"
xdotool key Escape
sleep 0.5

# The guide sheet, opened with "?" once a click on the header's title has given the window the keys.
xdotool mousemove --window "$wid" $((edgeX + 150)) $((edgeY + 23)) click 1
sleep 0.3
xdotool key question
park
import -window "$wid" "$base-guide.png"
xdotool key Escape
sleep 0.5

drag_until_settled 100 100
read -r w h < <(size)
import -window "$wid" "$base-smallest.png"
smallest="$((w - extraWidth)) x $((h - extraHeight))"
[ "$smallest" = "1004 x 680" ] || { echo "the smallest window is $smallest, not 1004 x 680"; kill "$pid"; exit 1; }

drag_until_settled 1919 1399
read -r w h < <(size)
import -window "$wid" "$base-largest.png"
largest="$((w - extraWidth)) x $((h - extraHeight))"
[ "$largest" = "1860 x 1260" ] || { echo "the largest window is $largest, not 1860 x 1260 ($(xdotool getwindowgeometry "$wid" | tr '\n' ' '))"; kill "$pid"; exit 1; }

# The close button sits at the right end of the program's own title bar.
width=$(xwininfo -id "$wid" | awk '/Width:/ { print $2 }')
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
echo "window shown at 1240 x 840 (also with its options menu and guide open), $smallest and $largest, screenshots saved, program quit cleanly"
INNER
)

mkdir -p "$(dirname "$shot")"
source "$(dirname "$0")/standalone-window.sh"
on_private_display "$inner" smoke "$program" "$shot"

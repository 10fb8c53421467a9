#!/usr/bin/env bash
# The standalone program started where no window can be shown: with DISPLAY unset, and with
# DISPLAY naming a display that does not exist. Each start must end at once with a non-zero
# status (not a crash) and one line on standard error that says what is missing and what to do
# under Wayland, and leave the program's settings file (its audio set-up and last state) byte for
# byte as it was.
# usage: without-display.sh <program>
set -uo pipefail
program="$1"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
settings="$home/.config/Tessaline Delay.settings"
mkdir -p "$home/.config"
# The audio set-up of a JACK user, a state and a window position.
sed -e '/<\/PROPERTIES>/i\
  <VALUE name="filterState" val="not a state the program wrote"/>\
  <VALUE name="windowX" val="120"/>\
  <VALUE name="windowY" val="80"/>' "$(dirname "$0")/through-jack.settings" > "$settings"
cp "$settings" "$home/expected.settings"

# A display number that nothing answers on here.
missing=""
for n in $(seq 4000 4100); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && ! xdpyinfo -display ":$n" > /dev/null 2>&1; then
        missing=":$n"
        break
    fi
done
[ -n "$missing" ] || { echo "found no free display number"; exit 1; }

failures=0

# usage: start_without_display <label> <env arguments...>
start_without_display() {
    local label="$1" before="$failures" errors status lines
    shift
    errors="$home/errors"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" timeout 60 env "$@" "$program" > /dev/null 2> "$errors"
    status=$?
    lines=$(wc -l < "$errors")

    if [ "$status" -eq 0 ] || [ "$status" -ge 124 ]; then
        echo "$label: the program ended with status $status (0 is success, 124 a time-out, above 128 a signal)"
        failures=$((failures + 1))
    fi
    if [ "$lines" -ne 1 ] || ! grep -q 'display' "$errors" || ! grep -q 'DISPLAY' "$errors"; then
        echo "$label: standard error was not one line about the display:"
        cat "$errors"
        failures=$((failures + 1))
    elif ! grep -q 'Wayland.*Xwayland' "$errors"; then
        echo "$label: the line does not say what to do under Wayland:"
        cat "$errors"
        failures=$((failures + 1))
    fi
    if ! cmp -s "$settings" "$home/expected.settings"; then
        echo "$label: the settings file changed:"
        diff "$home/expected.settings" "$settings"
        cp "$home/expected.settings" "$settings"
        failures=$((failures + 1))
    fi
    if [ "$failures" -eq "$before" ]; then
        echo "$label: $(cat "$errors") (status $status, settings untouched)"
    fi
}

# Without DISPLAY, JUCE looks for a display at :0; where one answers, this case cannot be shown here.
if xdpyinfo -display :0 > /dev/null 2>&1; then
    echo "DISPLAY unset: not tried, a display answers at :0"
else
    start_without_display "DISPLAY unset" -u DISPLAY
fi
start_without_display "DISPLAY=$missing" DISPLAY="$missing"

exit $((failures > 0))

# Shared by the scripts that run the standalone program on a virtual display; sourced, not run.

# Runs a script text under bash on a virtual display large enough for the largest window, with
# a private home and configuration folder (so a run never touches the user's own settings or
# presets; it goes away afterwards). The script gets this file's path as $1, then the rest.
# usage: on_private_display <script text> <name> [arguments...]
on_private_display() {
    local script="$1" name="$2" home
    shift 2
    home=$(mktemp -d)
    # shellcheck disable=SC2064 # the folder is known now
    trap "rm -rf '$home'" EXIT
    HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        xvfb-run -a -s "-screen 0 1920x1400x24" bash -c "$script" "$name" "${BASH_SOURCE[0]}" "$@"
}

# Starts the program and waits for its window; sets pid and wid, or says why not and fails.
# usage: start_standalone <program>
start_standalone() {
    "$1" &
    pid=$!
    wid=""
    for _ in $(seq 1 60); do
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing a window"; return 1; }
        wid=$(xdotool search --name "^Tessaline Delay$" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && return 0
    done
    echo "no window appeared"
    kill "$pid"
    return 1
}

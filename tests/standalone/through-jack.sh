#!/usr/bin/env bash
# The standalone program through JACK: on a private server with the dummy backend (48 kHz,
# periods of 256) it starts, plays for 10 s and quits, five times, and the server reports no xrun
# of its client while it starts (from its launch until a second after its ports are
# connected): the first cycles are where a program that prepares or allocates on the audio
# thread misses periods, at every start. A busy machine (another build, a shared or virtual one)
# makes any client miss periods now and then, so each run starts a plain pass-through client
# (jack_thru) the same way beside the program, and a start xrun counts against the program only
# when that client ran through the same moments without one; a start with a counted xrun is run
# again, at most five times in all. Xruns later in the run are reported and not counted. With no
# JACK server running the program still starts (on another audio system, or with no device) and
# quits cleanly. Exits 77 (skipped) where JACK cannot run in real time, since xruns then say
# nothing about the program.
# usage: through-jack.sh <program>
set -uo pipefail
program="$1"

inner=$(cat <<'INNER'
set -u
export LC_ALL=C   # the times below are read with a decimal point
source "$1"
program="$2"
setup="$3"
client="Tessaline Delay"
reference="plain pass-through"
server="tessaline-test-$$-$RANDOM"
export JACK_NO_START_SERVER=1

# The program's audio set-up, as its settings dialog saves it when JACK is chosen.
settings="$HOME/.config/Tessaline Delay.settings"
mkdir -p "$HOME/.config"
write_settings() {
    cp "$setup" "$settings"
}

# Lets the started program run, then quits it as the system asks a program to.
# usage: quit_after <seconds>; sets status
quit_after() {
    sleep "$1"
    kill -INT "$pid"
    for _ in $(seq 1 80); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.25
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the program did not quit"
        kill -KILL "$pid"
    fi
    wait "$pid"
    status=$?
}

failures=0

# No server at all: the program must still come up and go down as before.
write_settings
export JACK_DEFAULT_SERVER="$server-none"
start_standalone "$program" || exit 1
quit_after 2
if [ "$status" -ne 0 ]; then
    echo "without a JACK server the program quit with status $status"
    failures=$((failures + 1))
else
    echo "without a JACK server: started and quit cleanly"
fi

export JACK_DEFAULT_SERVER="$server"
# Each line the server writes, after the moment it came (seconds since the epoch).
log="$HOME/jackd.log"
jackd -n "$server" -d dummy -r 48000 -p 256 > >(while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done > "$log") 2>&1 &
jackd=$!
trap 'kill "$jackd" 2>/dev/null; wait "$jackd" 2>/dev/null' EXIT
if ! jack_wait -s "$server" -w -t 20 > /dev/null 2>&1; then
    echo "the JACK server did not start:"; cat "$log"
    exit 1
fi
if grep -q "Cannot use real-time scheduling" "$log"; then
    echo "skipped: the JACK server cannot run in real time here"
    exit 77
fi

# The xruns the server reported of a client in this run (its lines from $before on) after one
# moment and up to another, each as "<seconds after the program's ports were connected> s: <what
# the server said>".
# usage: xruns_of <client> <after> <up to>
xruns_of() {
    tail -n +"$((before + 1))" "$log" | grep -F "client = $1 was not finished" \
        | awk -v after="$2" -v upTo="$3" -v connected="$connected" \
              '$1 > after + 0 && $1 <= upTo + 0 { t = $1 - connected; $1 = ""; printf "%+.3f s:%s\n", t, $0 }'
}

run=0
repeats=0
while [ "$run" -lt 5 ]; do
    run=$((run + 1))
    write_settings
    before=$(wc -l < "$log")
    launched=$EPOCHREALTIME
    jack_thru "$reference" > /dev/null 2>&1 &
    thru=$!
    start_standalone "$program" || { kill "$thru"; exit 1; }

    # Its client plays once its ports are connected to the server's.
    connected=""
    for _ in $(seq 1 80); do
        jack_lsp -c 2>/dev/null | grep -A1 "^$client:out_1" | grep -q "system:playback_1" && { connected=$EPOCHREALTIME; break; }
        sleep 0.25
    done
    if [ -z "$connected" ]; then
        echo "run $run: the program's JACK client never played:"; jack_lsp -c
        kill -KILL "$pid" "$thru"; exit 1
    fi
    if ! ps -L -o cls= -p "$pid" | grep -qE 'FF|RR'; then
        echo "skipped: the program's JACK client cannot run in real time here"
        kill -KILL "$pid" "$thru"; exit 77
    fi
    if ! jack_lsp -c 2>/dev/null | grep -A1 "^$reference:output_1" | grep -q "system:playback_1"; then
        echo "run $run: the plain pass-through client did not play beside the program:"; jack_lsp -c
        kill -KILL "$pid" "$thru"; exit 1
    fi

    quit_after 10
    kill -INT "$thru"
    wait "$thru"
    startEnd=$(awk -v connected="$connected" 'BEGIN { printf "%.6f", connected + 1.0 }')
    started=$(xruns_of "$client" "$launched" "$startEnd")
    beside=$(xruns_of "$reference" "$launched" "$startEnd")
    later=$(xruns_of "$client" "$startEnd" 1e12)
    if [ -n "$later" ]; then
        echo "run $run: later in the run the machine missed a period (not counted):"
        echo "$later" | sed 's/^/    /'
    fi
    xruns="$started"
    if [ -n "$started" ] && [ -n "$beside" ]; then
        echo "run $run: the program missed a period as it started, and so did the plain client beside it (not counted):"
        echo "$started" | sed 's/^/    program: /'
        echo "$beside" | sed 's/^/    plain client: /'
        xruns=""
    fi

    if [ "$status" -ne 0 ]; then
        echo "run $run: the program quit with status $status"
        failures=$((failures + 1))
    elif [ -n "$xruns" ] && [ "$repeats" -lt 5 ]; then
        echo "run $run: the server reported an xrun as it started, and none of the plain client beside it; run again:"
        echo "$xruns" | sed 's/^/    /'
        repeats=$((repeats + 1))
        run=$((run - 1))
    elif [ -n "$xruns" ]; then
        echo "run $run: the server reported an xrun as it started, and none of the plain client beside it; five runs have been repeated already:"
        echo "$xruns" | sed 's/^/    /'
        failures=$((failures + 1))
    elif [ -n "$started" ]; then
        echo "run $run: played 10 s and quit"
    else
        echo "run $run: started without an xrun, played 10 s and quit"
    fi
done

exit $((failures > 0))
INNER
)

source "$(dirname "$0")/../../scripts/standalone-window.sh"
on_private_display "$inner" jack "$program" "$(dirname "$0")/through-jack.settings"

#!/usr/bin/env bash
# Measures how much of one CPU core the standalone program uses while its window is open and
# idle: it starts the program on a virtual display, waits for the window and its intro, then
# reads the process's CPU time over 10 seconds. Builds the program first when it is missing.
# usage: standalone-idle-cpu.sh [program]
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-build/targets/TessalineDelay_artefacts/Release/Standalone/Tessaline Delay}"

if [ ! -x "$program" ]; then
    bash scripts/install-deps.sh
    bash scripts/configure.sh
    cmake --build build --target TessalineDelay_Standalone --parallel "$(nproc)"
fi

inner=$(cat <<'INNER'
set -u
source "$1"
program="$2"
start_standalone "$program" || exit 1

# Past the intro, with the pointer away from the window.
xdotool mousemove 1915 1395
sleep 3

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks); t0=$(date +%s.%N)
sleep 10
end=$(ticks); t1=$(date +%s.%N)
kill "$pid"; wait "$pid" 2>/dev/null || true

awk -v s="$start" -v e="$end" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "idle window: %.2f %% of one core (%.2f s of CPU over %.1f s)\n", 100 * (e - s) / hz / (t1 - t0), (e - s) / hz, t1 - t0 }'
INNER
)

source scripts/standalone-window.sh
on_private_display "$inner" idle "$program"

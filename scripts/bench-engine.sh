#!/usr/bin/env bash
# Builds and runs the audio benchmark beside its yardsticks: a plain stereo delay from JUCE's
# DelayLine and Calf's Vintage Delay (hosted through lilv). Installs what it needs; safe to run
# again. Pins to one core (BENCH_CORE, default 1); extra arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh calf-plugins liblilv-dev
bash scripts/configure.sh
cmake --build build --target ProcessorBench
core="${BENCH_CORE:-1}"
[[ "$core" =~ ^[0-9]+$ ]] || { echo "BENCH_CORE must be a core number" >&2; exit 2; }
exec taskset -c "$core" build/bench/ProcessorBench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"

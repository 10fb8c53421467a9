#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it. Without a display
# it runs under a virtual one, saves a screenshot of the window and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh
cmake --build build --target TessalineDelay_Standalone --parallel "$(nproc)"

program="build/targets/TessalineDelay_artefacts/Release/Standalone/Tessaline Delay"

if [ -n "${DISPLAY:-}" ] && xdpyinfo > /dev/null 2>&1; then
    exec "$program"
fi

shot="$PWD/build/standalone-window.png"
echo "No display here: starting Tessaline Delay on a virtual display."
bash scripts/standalone-smoke.sh "$program" "$shot"
echo "Screenshot of its window: $shot"

#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. The last line is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh
cmake --build build --parallel "$(nproc)"

set +e
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 900 2>&1 | tee build/ctest.log
status=${PIPESTATUS[0]}
set -e

# CTest lists the tests that skipped themselves after its summary; repeat the summary last.
grep -E '^[0-9]+% tests passed' build/ctest.log | tail -n 1
exit "$status"

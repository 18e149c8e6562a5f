#!/bin/bash
# Encoder benchmark (not run by CI): builds bench/encoder_bench.cpp into build/bench/
# and runs it. Argument: seconds per run (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
ninja -C build encoder_bench >/dev/null
exec build/bench/encoder_bench "${1:-10}"

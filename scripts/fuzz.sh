#!/usr/bin/env bash
# Builds the libFuzzer target (clang, ASan and UBSan) into build-fuzz/ and runs it
# over the seed corpus for the given number of seconds (default 60). New inputs
# that reach new code go to build-fuzz/corpus/, crashes to build-fuzz/crashes/.
# Each input must finish within 2 s and 512 MB: work that grows faster than its
# input fails the run.
# Usage: scripts/fuzz.sh [seconds] [extra libFuzzer options, e.g. -jobs=4 -workers=4]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
out="$root/build-fuzz"
if [[ ! -f "$out/build.ninja" ]]; then
  CXX=clang++ cmake -S "$root/fuzz" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$out" >/dev/null
mkdir -p "$out/corpus" "$out/crashes"
# The INI reader writes its input to a file: keep that in memory when possible.
if [[ -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "fuzzing for ${seconds} s"
"$out/vantolo_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=2 -rss_limit_mb=512 \
  -print_final_stats=1 -artifact_prefix="$out/crashes/" "$@" "$out/corpus" "$root/fuzz/corpus"

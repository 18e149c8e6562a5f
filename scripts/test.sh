#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then runs every test
# again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz target over the input readers for 60 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/check-layering.sh"
"$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure --parallel "$(nproc)" "$@")
"$root/scripts/sanitize.sh"
"$root/scripts/fuzz.sh" 60

#!/usr/bin/env bash
# Installs what is missing, builds and starts the program from its program folder.
# Without a display the program runs offscreen by itself, answers its messages on
# standard error, applies the settings of a first start and prints the address
# of its pages.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/program/vantolo" "$@"

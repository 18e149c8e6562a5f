#!/usr/bin/env bash
# Installs what is missing (Debian packages, Node.js, the browser test's modules);
# does nothing when all is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO=sudo

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < "$here/deps.txt"
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

e2e="$here/../tests/e2e"
if [[ ! -d "$e2e/node_modules/playwright-core" ]]; then
  (cd "$e2e" && npm ci --no-audit --no-fund --silent)
fi

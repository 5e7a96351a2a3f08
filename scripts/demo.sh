#!/usr/bin/env bash
# Copies the sample database into a scratch folder and starts nvconv there.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
scratch="$top/$build/demo"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$top/examples/." "$scratch/"
cd "$scratch"
exec "$top/$build/nvconv"

#!/usr/bin/env bash
# Builds and runs each fuzz target for the given number of seconds.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
[ -e "$top/fuzz/run.sh" ] || { echo "fuzz: no targets yet"; exit 0; }
exec bash "$top/fuzz/run.sh" "$seconds"

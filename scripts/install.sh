#!/usr/bin/env bash
# Installs the build's programs, stripped, and their manual pages:   scripts/install.sh BUILD PREFIX
# with DESTDIR, when given, staging the install. A place the user may not write to is told in one
# line, with the ways that work, before anything is installed.
set -euo pipefail
build=${1:?usage: scripts/install.sh BUILD PREFIX}
prefix=${2:?usage: scripts/install.sh BUILD PREFIX}

# Each folder the install writes into, or the nearest one above it that exists, must be writable.
place="${DESTDIR:-}$prefix"
for folder in "$place/bin" "$place/share/man/man1"; do
    while [ ! -d "$folder" ]; do folder=$(dirname -- "$folder"); done
    if [ ! -w "$folder" ]; then
        echo "install: $folder is not writable for you; install under your home with" \
            "'make install PREFIX=${HOME:-~}/.local', or as root with 'sudo make install'" >&2
        exit 1
    fi
done
DESTDIR="${DESTDIR:-}" exec cmake --install "$build" --prefix "$prefix" --strip

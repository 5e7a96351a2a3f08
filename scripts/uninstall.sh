#!/usr/bin/env bash
# Removes what `make install` installed:   scripts/uninstall.sh BUILD PREFIX
# with DESTDIR as it was for the install. The files are those listed in BUILD/install_manifest.txt,
# which the install writes. Only listed files are removed, never a folder; when the list names a
# file outside PREFIX (it was written for another place) nothing is removed.
set -euo pipefail
build=${1:?usage: scripts/uninstall.sh BUILD PREFIX}
prefix=${2:?usage: scripts/uninstall.sh BUILD PREFIX}
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] || {
    echo "uninstall: $manifest not found: nothing was installed from $build" >&2
    exit 1
}

# The list names the files as installed under PREFIX; DESTDIR, when given, stands before them.
# Both sides in the same plain form: no ./, no doubled or trailing slash.
place=$(realpath -m -s -- "$prefix")
files=()
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    file=$(realpath -m -s -- "$file")
    case $file in
    "$place"/*) files+=("${DESTDIR:-}$file") ;;
    *)
        echo "uninstall: $manifest lists $file, which is not under $place;" \
            "give make uninstall the PREFIX (and DESTDIR) of make install" >&2
        exit 1
        ;;
    esac
done <"$manifest"

removed=0
for file in "${files[@]}"; do
    if [ -f "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        echo "-- Removed: $file"
        removed=$((removed + 1))
    fi
done
where="${DESTDIR:-}$place"
if [ $removed -eq 0 ] && [ ${#files[@]} -gt 0 ]; then
    echo "uninstall: none of the ${#files[@]} installed files is in $where (removed already, or" \
        "installed with another DESTDIR)"
else
    echo "uninstall: $removed installed files removed from $where"
fi

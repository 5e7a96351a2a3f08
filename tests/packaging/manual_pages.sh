#!/usr/bin/env bash
# Every manual page renders without a single groff warning (an unknown macro such as a text
# line that starts with a dot, a bad escape, a line that cannot be set), and carries on its .TH
# line the version of the build (which the programs print: version.sh).
set -uo pipefail
bin=${NV_BIN:?NV_BIN must name the build directory}
version=${NV_VERSION:?NV_VERSION must give the project version}
command -v groff >/dev/null || {
    echo "SKIP: groff not found (scripts/setup.sh test installs groff-base)"
    exit 77
}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pages=("$bin"/man/*.1)
[ -e "${pages[0]}" ] || { echo "FAIL: no manual pages in $bin/man"; exit 1; }
for page in "${pages[@]}"; do
    name=$(basename "$page")
    warnings=$(LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 "$page" 2>&1)
    [ -z "$warnings" ] || fail "$name does not render cleanly:"$'\n'"$warnings"
    grep -q "^\.TH .* \"[^\"]* $version\"" "$page" || fail "$name: .TH does not name version $version"
done
[ $failures -eq 0 ] || exit 1
echo "manual pages: ${#pages[@]} pages render without warnings, version $version"

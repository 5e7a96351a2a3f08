#!/usr/bin/env bash
# --version as GNU tools print it, for every program: "PROGRAM (nvconv) VERSION", the copyright
# that LICENSE gives, then the licence, on standard output with status 0; and LICENSE is the MIT
# licence that --version names.
set -uo pipefail
bin=${NV_BIN:?NV_BIN must name the build directory}
source_dir=${NV_SOURCE:?NV_SOURCE must name the source directory}
version=${NV_VERSION:?NV_VERSION must give the project version}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

licence="$source_dir/LICENSE"
[ "$(head -n 1 "$licence")" = "MIT License" ] || fail "LICENSE does not open with 'MIT License'"
grep -q '^Permission is hereby granted, free of charge, to any person obtaining a copy$' "$licence" ||
    fail "LICENSE does not hold the MIT terms"
copyright=$(sed -n 's/^Copyright (c) \([0-9]\{4\}\(-[0-9]\{4\}\)\{0,1\} .*\)$/\1/p' "$licence")
[ -n "$copyright" ] || fail "LICENSE has no line 'Copyright (c) YEAR HOLDER'"

for program in nvconv nvbatch penwick; do
    "$bin/$program" --version >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 0 ] || fail "$program --version: status $status"
    [ -s "$work/err" ] && fail "$program --version wrote to standard error: $(cat "$work/err")"
    expected="$program (nvconv) $version
Copyright (C) $copyright
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law."
    [ "$(cat "$work/out")" = "$expected" ] ||
        fail "$program --version prints:"$'\n'"$(cat "$work/out")"$'\n'"instead of:"$'\n'"$expected"
done
[ $failures -eq 0 ] || exit 1
echo "version: nvconv, nvbatch and penwick print $version, the copyright of LICENSE and the MIT licence"

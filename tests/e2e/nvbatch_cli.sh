#!/usr/bin/env bash
# nvbatch from the command line: usage, help, missing databases, prompts on standard error.
set -u
bin=${NV_BIN:?}
work=$(mktemp -d /tmp/nvbatch-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect_status() { # expected, description, command...
    local expected=$1 what=$2; shift 2
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" -eq "$expected" ] || fail "$what: status $status, expected $expected ($(cat "$work/err"))"
}

expect_status 2 "no arguments" "$bin/nvbatch"
grep -q '^usage: nvbatch' "$work/err" || fail "no arguments prints the usage"
expect_status 2 "unknown option" "$bin/nvbatch" --frobnicate X
expect_status 0 "--help" "$bin/nvbatch" --help
grep -q -- '--quiet' "$work/out" || fail "--help lists --quiet"
expect_status 0 "--version" "$bin/nvbatch" --version
grep -q '^nvbatch ' "$work/out" || fail "--version prints the version"

# A missing database is reported and skipped; the others are still converted.
mkdir -p "$work/data"
python3 - "$work/data/cust.dbf" <<'PY'
import struct, sys
fields = [(b"NAME", b"C", 20), (b"CITY", b"C", 12)]
header = struct.pack("<B3BIHH20x", 3, 88, 3, 15, 0, 32 + 32 * len(fields) + 1, 33)
body = b"".join(n.ljust(11, b"\0") + t + b"\0" * 4 + bytes([w, 0]) + b"\0" * 14 for n, t, w in fields)
open(sys.argv[1], "wb").write(header + body + b"\r\x1a")
PY
expect_status 1 "missing database" "$bin/nvbatch" "$work/data/nothere" "$work/data/CUST"
grep -q "nvbatch: no database $work/data/nothere" "$work/err" || fail "missing database is named"
grep -q 'C:.*\\CUST  directory done  forms -  labels -  reports -  browse done  rules 0' "$work/out" \
    || fail "progress line: $(cat "$work/out")"
# New files take the lower case of the old ones beside them.
[ -f "$work/data/cust.drn" ] || fail "cust.drn written beside cust.dbf: $(ls "$work/data")"
[ -f "$work/data/cust.bnw" ] || fail "cust.bnw written"

# Nothing reported: status 0, and --quiet prints nothing.
expect_status 0 "quiet run" "$bin/nvbatch" --quiet "$work/data/cust.dbf"
[ -s "$work/out" ] && fail "--quiet printed: $(cat "$work/out")"

# A new file that cannot be created: the prompt goes to standard error, the run goes on.
rm -f "$work/data/cust.drn" "$work/data/cust.bnw"
mkdir "$work/data/cust.drn"
expect_status 1 "DRN blocked by a directory" "$bin/nvbatch" "$work/data/CUST"
grep -q 'Error Creating DRF file' "$work/err" || fail "creation prompt on stderr: $(cat "$work/err")"
[ -f "$work/data/cust.bnw" ] || fail "later steps still run"

[ "$failures" -eq 0 ] && echo "nvbatch_cli: all checks passed"
exit $((failures > 0))

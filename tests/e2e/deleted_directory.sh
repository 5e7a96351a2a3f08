#!/usr/bin/env bash
# Both programs started in a working directory that was deleted. nvbatch still converts a
# database named by its absolute path, to the expected files, and reports one named relative to
# the directory that is gone (status 1). nvconv, in a real terminal, writes "Error reading drive
# and path" to standard output and ends with status 1, the terminal handed back as found.
set -euo pipefail
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=$(cd "${NV_SOURCE:?}" && pwd)
export TZ=UTC
work=$(mktemp -d)
source "$source_dir/tests/e2e/lib/pane.sh"
trap 'stop_panes; rm -rf "$work"' EXIT

mkdir "$work/data" "$work/gone"
cp "$source_dir"/examples/CUSTOMER.* "$work/data/"
status=0
(cd "$work/gone" && rmdir "$work/gone" &&
    exec "$bin/nvbatch" --quiet "$work/data/CUSTOMER" CUSTOMER) >"$work/batch.out" \
    2>"$work/batch.err" || status=$?
[[ $status == 1 ]] || fail "nvbatch ended with status $status: $(cat "$work/batch.err")"
[[ "$(grep -v ': warning: ' "$work/batch.err")" == "nvbatch: CUSTOMER: no database: the working directory cannot be read" ]] ||
    fail "nvbatch reported: $(cat "$work/batch.err")"
for file in "$source_dir"/tests/e2e/expected/CUSTOMER.*; do
    cmp -- "$file" "$work/data/$(basename "$file")" || fail "nvbatch wrote $(basename "$file") otherwise"
done

command -v tmux >/dev/null || {
    echo "SKIP: tmux is not installed (nvbatch passed)"
    exit 0
}
mkdir "$work/gone"
cat >"$work/in_gone.sh" <<SCRIPT
#!/usr/bin/env bash
rmdir "\$PWD"
exec "$bin/nvconv" >"$work/nvconv.out"
SCRIPT
chmod +x "$work/in_gone.sh"
start_pane conv "$work/gone" "$work/in_gone.sh"
expect_exit 1
printf 'Error reading drive and path' | cmp -s - "$work/nvconv.out" ||
    fail "nvconv wrote: $(cat "$work/nvconv.out")"
echo "PASS: started in a deleted directory, nvbatch converts by absolute path and nvconv reports"

#!/usr/bin/env bash
# nvconv under a file size limit of 0 in a real terminal (tmux, 80 x 25): every new file fails
# with EFBIG when it goes out at its close, instead of ending the program; each shows its box,
# Continue goes on to the completion screen, and the program ends normally. The new files of an
# earlier good run stay whole, no old file changes, no temporary file is left.
set -euo pipefail
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=$(cd "${NV_SOURCE:?}" && pwd)
export TZ=UTC
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
work=$(mktemp -d)
source "$source_dir/tests/e2e/lib/pane.sh"
trap 'stop_panes; rm -rf "$work"' EXIT

data=$work/data
mkdir -p "$data"
cp "$source_dir"/tests/fixtures/database/CUST.* "$data/"
(cd "$data" && sha256sum -- *) >"$work/old.sums"
"$bin/nvbatch" --quiet "$data/CUST" || fail "the good run before the limit failed"
# Changed by hand since, so that each has bytes to be written again (a new file that already
# holds them is left alone).
for new in "$data"/CUST.{DRN,INA,LNA,RNA,BNW,RLN}; do printf 'changed by hand\r\n' >>"$new"; done
(cd "$data" && sha256sum -- *) >"$work/all.sums"

cat >"$work/under_limit.sh" <<EOF
#!/usr/bin/env bash
ulimit -f 0
exec "$bin/nvconv"
EOF
chmod +x "$work/under_limit.sh"

start_pane limited "$data" "$work/under_limit.sh"
# Every box rings the bell once as it opens: the bells in the pane's output count the boxes.
touch "$work/raw"
tmux_ pipe-pane -o -t limited "cat >>'$work/raw'"
bells() { tr -cd '\a' <"$work/raw" | wc -c; }
wait_for "Press any key to continue" || fail "no title screen"
keys Space
wait_for "Select the database that has files to convert" || fail "no picker"
keys c u s t Enter

# Continue each error box as it opens, until the completion screen shows.
answered=0
saw_directory=no
deadline=$((SECONDS + 90))
until capture && grep -qF "Convert more files to Norvale? : " "$work/last.txt"; do
    ((SECONDS <= deadline)) || fail "no completion screen after $answered boxes"
    exited && fail "nvconv ended during the conversion"
    if (($(bells) > answered)) && grep -qF "Error Closing" "$work/last.txt"; then
        grep -qF "Error Closing C:CUST.DRN" "$work/last.txt" && saw_directory=yes
        answered=$((answered + 1))
        keys Enter
    fi
    sleep 0.05
done
[[ $saw_directory == yes ]] || fail "no 'Error Closing C:CUST.DRN' box"
# One box for each of the six new files.
((answered == 6)) || fail "$answered error boxes, not 6"
keys n
expect_exit 0

(cd "$data" && sha256sum --quiet -c "$work/all.sums") ||
    fail "an old file or an earlier new file changed"
left=$(cd "$data" && ls -A | grep '^\.nvnew-' || true)
[[ -z "$left" ]] || fail "temporary files left: $left"
echo "PASS: nvconv reports writes past the file size limit and keeps the earlier new files"

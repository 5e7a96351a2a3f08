#!/usr/bin/env bash
# A second conversion of the sample over the new files of the first: files that already hold
# their bytes are left in place (same inode, modification time now), and every file changed by
# hand since (other bytes, another size, a link, a second name) gets its bytes back, while
# what a link or a second name leads to is not touched. No old file changes.
set -euo pipefail
bin=${NV_BIN:?NV_BIN must name the build directory}
source_dir=${NV_SOURCE:?NV_SOURCE must name the source directory}
expected="$source_dir/tests/e2e/expected"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scratch="$work/sample"
mkdir "$scratch"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
inode() { stat -c %i -- "$1"; }
mtime() { stat -c %Y -- "$1"; }
long_ago=946684800 # 2000-01-01, in seconds since the epoch

cp -r "$source_dir/examples/." "$scratch/"
(cd "$scratch" && sha256sum -- *) >"$work/old.sums"
"$bin/nvbatch" --quiet "$scratch/CUSTOMER" || fail "the first run ended with status $?"
new_files=(CUSTOMER.BNW CUSTOMER.DRN CUSTOMER.INA CUSTOMER.INB CUSTOMER.LNA CUSTOMER.RLN CUSTOMER.RNA)

# Untouched: every new file stays the same file, written again only in its time.
declare -A inode_before
for name in "${new_files[@]}"; do
    touch -d "@$long_ago" -- "$scratch/$name"
    inode_before[$name]=$(inode "$scratch/$name")
done
"$bin/nvbatch" --quiet "$scratch/CUSTOMER" || fail "the re-run ended with status $?"
for name in "${new_files[@]}"; do
    [[ $(inode "$scratch/$name") == "${inode_before[$name]}" ]] || fail "$name was replaced"
    (($(mtime "$scratch/$name") > long_ago)) || fail "$name kept its old time"
    cmp -s -- "$expected/$name" "$scratch/$name" || fail "$name differs after the re-run"
done

# Changed by hand: each way a file can differ.
ina="$scratch/CUSTOMER.INA"
printf 'X' | dd of="$ina" bs=1 seek=3 conv=notrunc status=none # same size, a byte other
printf 'more' >>"$scratch/CUSTOMER.DRN"                           # another size
: >"$scratch/CUSTOMER.INB"                                        # empty
cp -- "$expected/CUSTOMER.LNA" "$work/lna-target"                 # a link to the right bytes
touch -d "@$long_ago" -- "$work/lna-target"
ln -sf -- "$work/lna-target" "$scratch/CUSTOMER.LNA"
ln -- "$scratch/CUSTOMER.RLN" "$work/rln-second-name"             # a second name
touch -d "@$long_ago" -- "$work/rln-second-name"
chmod 600 -- "$scratch/CUSTOMER.BNW"                              # another mode, same bytes
bnw_inode=$(inode "$scratch/CUSTOMER.BNW")
"$bin/nvbatch" --quiet "$scratch/CUSTOMER" || fail "the run over changed files ended with status $?"
for name in "${new_files[@]}"; do
    [[ -f "$scratch/$name" && ! -L "$scratch/$name" ]] || fail "$name is no regular file"
    cmp -s -- "$expected/$name" "$scratch/$name" || fail "$name did not get its bytes back"
    [[ $(stat -c %h -- "$scratch/$name") == 1 ]] || fail "$name has another name"
done
[[ $(inode "$scratch/CUSTOMER.BNW") == "$bnw_inode" ]] || fail "CUSTOMER.BNW was replaced"
[[ $(stat -c %a -- "$scratch/CUSTOMER.BNW") == 600 ]] || fail "CUSTOMER.BNW lost its mode"
cmp -s -- "$expected/CUSTOMER.LNA" "$work/lna-target" || fail "the link's target changed"
for other in lna-target rln-second-name; do
    [[ $(mtime "$work/$other") == "$long_ago" ]] || fail "$other was touched"
done
cmp -s -- "$expected/CUSTOMER.RLN" "$work/rln-second-name" || fail "the second name changed"
(cd "$scratch" && sha256sum --quiet -c "$work/old.sums") || fail "an old file changed"
for hidden in "$scratch"/.nvnew-*; do
    [[ -e "$hidden" ]] && fail "a temporary file was left: $hidden"
done
echo "PASS: a re-run leaves right files alone and puts the right bytes back"

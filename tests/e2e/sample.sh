#!/usr/bin/env bash
# The sample database converted from the command line: nvbatch writes every new file of
# CUSTOMER and penwick the new form letter, each byte-equal to the expected files; no old file
# changes; the generator still writes the sample as it is kept.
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

if command -v python3 >/dev/null; then
    python3 "$source_dir/scripts/make_examples.py" --check ||
        fail "examples/ is not what scripts/make_examples.py writes"
fi

cp -r "$source_dir/examples/." "$scratch/"
(cd "$scratch" && sha256sum -- *) >"$work/old.sums"

"$bin/nvbatch" --quiet "$scratch/CUSTOMER" || fail "nvbatch ended with status $?"
letters=$("$bin/penwick" "$scratch/LETTER.TXT" "$scratch/LETTER.NEW") || fail "penwick ended with status $?"
grep -q "Conversion complete" <<<"$letters" || fail "penwick did not complete: $letters"

for file in "$expected"/*; do
    name=$(basename "$file")
    [[ -e "$scratch/$name" ]] || fail "$name was not written"
    cmp -- "$file" "$scratch/$name" || fail "$name differs from tests/e2e/expected/$name"
done
(cd "$scratch" && sha256sum --quiet -c "$work/old.sums") || fail "an old file changed"

# Nothing else is written beside the sample.
written=$(cd "$scratch" && ls | sort)
wanted=$( (cd "$source_dir/examples" && ls; cd "$expected" && ls) | sort)
[[ "$written" == "$wanted" ]] || fail "unexpected files: $(comm -3 <(echo "$written") <(echo "$wanted") | tr '\n' ' ')"
echo "PASS: the sample converts to the expected files"

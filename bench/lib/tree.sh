# Trees of copies of the sample database for the nvbatch benchmarks (sourced, not run).

# Puts `databases` copies of the sample's old files (CUSTOMER.*) into `folders` folders DIR00,
# DIR01 ... under root, or straight into root when folders is 1, named DB00000, DB00001 ...
# across the tree. The copies of each file are cut by split from one long file, which is much
# faster than copying them one by one.
make_sample_tree() { # sample-folder root databases folders
    local sample=$1 root=$2 databases=$3 folders=$4
    local per_folder=$((databases / folders)) copies="$2.copies" old extension size f folder
    mkdir -p "$root"
    for old in "$sample"/CUSTOMER.*; do
        extension=${old##*.}
        size=$(stat -c %s "$old")
        cp "$old" "$copies"
        while [ "$(stat -c %s "$copies")" -lt $((size * per_folder)) ]; do
            cat "$copies" "$copies" >"$copies.twice" && mv "$copies.twice" "$copies"
        done
        for ((f = 0; f < folders; f++)); do
            folder=$root
            [ "$folders" -eq 1 ] || folder=$(printf '%s/DIR%02d' "$root" "$f")
            mkdir -p "$folder"
            head -c $((size * per_folder)) "$copies" |
                (cd "$folder" && split -b "$size" -a 5 --numeric-suffixes=$((f * per_folder)) \
                    --additional-suffix=".$extension" - DB)
        done
        rm "$copies"
    done
}

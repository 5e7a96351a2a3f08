# path_without FOLDER PATTERN...: fills FOLDER with links to every program of the current PATH
# but those whose names match one of the shell patterns, so that PATH=FOLDER is the user's PATH
# without those tools (though they stay installed where they are).
path_without() {
    local folder=$1 dir tool name pattern dirs
    shift
    mkdir -p "$folder" || return 1
    IFS=: read -r -a dirs <<<"$PATH"
    for dir in "${dirs[@]}"; do
        for tool in "$dir"/*; do
            name=${tool##*/}
            for pattern in "$@"; do
                # shellcheck disable=SC2053 # a pattern, on purpose
                [[ $name == $pattern ]] && continue 2
            done
            [ -x "$tool" ] && [ ! -e "$folder/$name" ] && ln -s "$tool" "$folder/$name"
        done
    done
    return 0
}

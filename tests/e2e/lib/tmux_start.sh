# Starting a tmux server can fail when many start at once on a busy machine ("server exited
# unexpectedly"); start_detached tries a new-session command again a few times before giving up.
start_detached() {
    local try
    for try in 1 2 3; do
        "$@" && return 0
        sleep 0.3
    done
    return 1
}

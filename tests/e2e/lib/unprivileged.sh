# The command prefix that runs a program as a user who may not read what others keep to
# themselves (sourced, not run): nothing extra for a user without root, another user (nobody)
# for root, who reads every file; empty when root has no other user to become.
unprivileged=""
if [ "$(id -u)" -ne 0 ]; then
    unprivileged=env
elif command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    unprivileged="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
fi

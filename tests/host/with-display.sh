#!/usr/bin/env bash
# Runs a command with a display: the one given in DISPLAY, or else a private virtual
# display (Xvfb) that lives as long as the command. Hosts open plug-in editors in
# real windows, so the host test needs one; CI machines have none.
set -u
if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi

for attempt in 1 2 3 4 5; do
    number=$((200 + RANDOM % 700))
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1600x1300x24 -noreset -nolisten tcp >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$number" ]; then
        DISPLAY=":$number" "$@"
        status=$?
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
        exit $status
    fi
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
done
echo "with-display.sh: no virtual display could be started; running without one" >&2
exec "$@"

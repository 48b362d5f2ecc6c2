#!/usr/bin/env bash
# Fails if any of the given plug-in binaries links a Rubber Band library (the pitch
# shifter is compiled into the plug-in). Each binary must be readable by ldd, so a
# missing file cannot pass by accident.
set -u
status=0
for binary in "$@"; do
    if ! libraries="$(ldd "$binary" 2>&1)" || ! grep -q 'libc\.so' <<<"$libraries"; then
        echo "cannot read the linked libraries of $binary: $libraries" >&2
        status=1
        continue
    fi
    if grep -i 'rubberband' <<<"$libraries"; then
        echo "$binary links a Rubber Band library" >&2
        status=1
    fi
done
exit $status

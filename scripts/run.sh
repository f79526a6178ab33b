#!/usr/bin/env bash
# Starts Kestrune, or says in one line why it cannot be shown.
set -u
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "kestrune: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start it from a desktop session or under Xvfb." >&2
    exit 1
fi
exec "$1"

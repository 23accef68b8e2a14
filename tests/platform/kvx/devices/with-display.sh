#!/bin/sh
# Runs a program under a virtual X display of its own, so that OpenGL tests need no
# desktop. Without xvfb-run the program runs as it is (and finds no display).
if ! command -v xvfb-run >/dev/null 2>&1; then
    exec "$@"
fi
# Different first display numbers keep parallel runs from racing for the same one.
first=$(( ($$ % 500) + 100 ))
exec xvfb-run -a -n "$first" -s "-screen 0 640x480x24 -nolisten tcp" "$@"

#!/bin/sh
# Runs a program under a virtual X display of its own, so that OpenGL tests need no
# desktop, on Mesa's software renderer. Without xvfb-run the program runs as it is (and
# finds no display).
here=$(cd "$(dirname "$0")" && pwd)
export LIBGL_ALWAYS_SOFTWARE=1
export LC_ALL=C
# The font system keeps its configuration until the process ends.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if ! command -v xvfb-run >/dev/null 2>&1; then
    exec "$@"
fi
# On the virtual display Qt talks to the X server itself (windows included).
export QT_QPA_PLATFORM=xcb
# Different first display numbers keep parallel runs from racing for the same one.
first=$(( ($$ % 500) + 100 ))
exec xvfb-run -a -n "$first" -s "-screen 0 640x480x24 -nolisten tcp" "$@"

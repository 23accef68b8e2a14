#!/bin/sh
# Runs a journey program on a virtual X display of its own (1600x1000), either as a plain X
# session ("plain") or with the xcompmgr compositing manager ("xcompmgr"). A missing xvfb-run
# or xcompmgr fails with CI=true and skips (exit 77) elsewhere.
mode=$1
shift
need() {
    command -v "$1" >/dev/null 2>&1 && return 0
    if [ "${CI:-}" = true ]; then
        echo "journey: $1 is missing with CI=true" >&2
        exit 1
    fi
    echo "journey: $1 is not installed, journey skipped"
    exit 77
}
case $mode in
    plain) ;;
    xcompmgr) need xcompmgr ;;
    *) echo "journey: unknown mode $mode" >&2; exit 2 ;;
esac
need xvfb-run
export JOURNEY_COMPOSITOR="$mode" LIBGL_ALWAYS_SOFTWARE=1 LC_ALL=C QT_QPA_PLATFORM=xcb
# Different first display numbers keep parallel runs from racing for the same one.
first=$(( ($$ % 500) + 600 ))
exec xvfb-run -a -n "$first" -s "-screen 0 1600x1000x24 -nolisten tcp" "$@"

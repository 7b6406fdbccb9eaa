#!/usr/bin/env bash
# Runs a window test on a private X display of the given size, under the openbox window
# manager and at the given scale: run_wm_test.sh 1024x768 1.5 <test binary> [its arguments]. Without
# Xvfb the test runs offscreen and without openbox with no window manager; it skips
# itself in both cases and says why.
set -u
size="$1"
scale="$2"
test_binary="$3"
shift 3
# The X keyboard library hands strndup() buffers without a terminating zero, which the
# strict string checks take for an overflow; those checks stay on everywhere else.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS//strict_string_checks=1/strict_string_checks=0}"
fi
export KORVANE_SCREEN="$size"
export QT_SCALE_FACTOR="$scale"
if ! command -v xvfb-run >/dev/null; then
    exec "$test_binary" "$@"
fi
if ! command -v openbox >/dev/null; then
    exec xvfb-run -a -s "-screen 0 ${size}x24" env QT_QPA_PLATFORM=xcb "$test_binary" "$@"
fi
# openbox keeps its session and cache under the home folder: a private one.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    config="$1"
    shift
    openbox --sm-disable --config-file "$config" &
    wm=$!
    KORVANE_WINDOW_MANAGER=openbox QT_QPA_PLATFORM=xcb "$0" "$@"
    status=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit $status
'  "$test_binary" "$(dirname "$0")/data/openbox-rc.xml" "$@"

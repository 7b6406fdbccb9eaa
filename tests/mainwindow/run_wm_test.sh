#!/usr/bin/env bash
# Runs a window test on a private X display of the given size, under the openbox window
# manager and at the given scale: run_wm_test.sh 1024x768 1.5 <test binary> [its
# arguments]. Without Xvfb the test runs offscreen and without openbox with no window
# manager; it skips itself in both cases and says why.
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
if ! command -v Xvfb >/dev/null; then
    exec "$test_binary" "$@"
fi

work=$(mktemp -d)
xvfb=""
wm=""
finish() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# The server picks a free display itself and names it once it takes connections: tests
# that run side by side never race for one.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>"$work/xvfb.log"; }
xvfb=$XVFB_PID
if ! read -r -t 60 -u "${XVFB[0]}" number; then
    echo "run_wm_test.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"

if command -v openbox >/dev/null; then
    # openbox keeps its session and cache under the home folder: a private one.
    HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_CACHE_HOME="$work/.cache" \
        openbox --sm-disable --config-file "$(dirname "$0")/data/openbox-rc.xml" 2>"$work/openbox.log" &
    wm=$!
    export KORVANE_WINDOW_MANAGER=openbox
fi
QT_QPA_PLATFORM=xcb "$test_binary" "$@"
status=$?
if [ $status -ne 0 ] && [ -s "$work/openbox.log" ]; then
    cat "$work/openbox.log" >&2
fi
exit $status

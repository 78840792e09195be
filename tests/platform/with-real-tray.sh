#!/bin/sh
# Runs a command (by default the tray tests) with a real notification area: a
# private Xvfb display with the trayer tray host on it. The tests use the
# display only when POSTLARK_TRAY_DISPLAY names it.
#   tests/platform/with-real-tray.sh ctest --test-dir BUILD -L tray --output-on-failure
set -eu
if [ "${INSIDE_XVFB:-}" != 1 ]; then
    exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" "$0" "$@"
fi
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
trayer --edge top --align right --widthtype pixel --width 200 --height 32 &
TRAYER=$!
trap 'kill "$TRAYER" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '"panel"' && break
    sleep 0.1
done
POSTLARK_TRAY_DISPLAY="$DISPLAY" "$@"

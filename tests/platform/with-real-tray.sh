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
panel=no
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"panel"'; then
        panel=yes
        break
    fi
    sleep 0.1
done
# Without a panel the real-tray cases would only skip, and the run would pass
# having tested nothing.
if [ "$panel" != yes ]; then
    echo "with-real-tray: trayer showed no panel within 10 s" >&2
    exit 1
fi
POSTLARK_TRAY_DISPLAY="$DISPLAY" "$@"

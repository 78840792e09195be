#!/usr/bin/env bash
# Screenshots of the desktop parts: the new-mail notice as the notification
# server dunst shows it, and the program's icons at twice their size.
#
#   tests/e2e/desktop-shots.sh [ARTIFACT_DIR]   (default build/e2e-artifacts)
#
# Runs its own Xvfb, session bus and dunst; stops each by its PID.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
artifacts=${1:-$source_dir/build/e2e-artifacts}
mkdir -p "$artifacts"

if [[ "${INSIDE_XVFB:-}" != 1 ]]; then
    exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 640x240x24 -nolisten tcp" "$0" "$artifacts"
fi
for tool in dbus-daemon dunst gdbus import convert rsvg-convert; do
    command -v "$tool" >/dev/null || {
        echo "desktop-shots: $tool is missing (scripts/ensure-packages.sh installs it)" >&2
        exit 1
    }
done

work=$(mktemp -d -t postlark-shots.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

{ read -r address; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
pids+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS=$address

cat > "$work/dunstrc" <<'CONF'
[global]
    geometry = "420x6-20+20"
    font = DejaVu Sans 10
    markup = full
    format = "<b>%s</b>\n%b"
    frame_width = 2
    frame_color = "#808080"
[urgency_normal]
    background = "#FFFFFF"
    foreground = "#000000"
    timeout = 0
CONF
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true && break
    sleep 0.1
done

# The notice the program gives for a pass of three mails.
gdbus call --session -d org.freedesktop.Notifications -o /org/freedesktop/Notifications \
    -m org.freedesktop.Notifications.Notify Postlark 0 postlark "3 new mails" \
    "Sender 1: Subject 1
Sender 2: Subject 2
Sender 3: Subject 3" "['summary', 'Show summary']" "{'category': <'email.arrived'>}" "int32 -1" >/dev/null
for _ in $(seq 1 50); do
    import -window root "$work/notice.png"
    [[ $(convert "$work/notice.png" -format %k info:) -gt 2 ]] && break
    sleep 0.1
done
cp "$work/notice.png" "$artifacts/notification.png"

# The icons at 2x: each scalable picture drawn at 64 x 64.
for name in program slot letter crossed; do
    rsvg-convert -w 64 -h 64 "$source_dir/resources/icons/$name.svg" -o "$work/$name.png"
done
convert -background white "$work/program.png" "$work/slot.png" "$work/letter.png" "$work/crossed.png" \
    +append -bordercolor white -border 8 "$artifacts/icons-2x.png"
echo "desktop-shots: $artifacts/notification.png, $artifacts/icons-2x.png"

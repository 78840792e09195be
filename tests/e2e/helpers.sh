# The helpers of the real-window tests (tests/e2e/session.sh, mailboxes.sh):
# waits, windows, screenshots read by OCR, the tray host and the tray icon.
# Sourced; the caller defines fail MESSAGE and log MESSAGE, and sets work (a scratch folder)
# and artifacts (where screenshots go).
#
# Waits poll every 100 ms up to a limit; nothing waits a fixed time.

# poll SECONDS COMMAND...: true as soon as COMMAND succeeds.
poll() {
    local limit=$(($1 * 10))
    shift
    local i
    for ((i = 0; i < limit; i++)); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# No pipe into grep -q: under pipefail an early exit of grep could fail it.
viewable() { [[ "$(xwininfo -id "$1" 2>/dev/null)" == *'Map State: IsViewable'* ]]; }
# True once window $1 is closed or hidden.
closed() { ! viewable "$1"; }

# The visible top-level windows titled exactly $1, newest last.
windows_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }

# first_window_titled TITLE [EXCEPT_ID]: prints one such window, fails if none.
first_window_titled() {
    local id
    for id in $(windows_titled "$1"); do
        [[ $id == "${2:-}" ]] && continue
        echo "$id"
        return 0
    done
    return 1
}

# The text in a screenshot, as OCR reads it: lower case, blanks squeezed.
# Two readings, since neither reads every window well: a smooth grey one
# (light backgrounds such as the tooltip's) and a black-and-white one that
# drops the frames of fields.
read_text() {
    {
        convert "$1" -scale 300% -colorspace Gray -normalize "$work/ocr.png"
        tesseract "$work/ocr.png" - 2>/dev/null
        convert "$1" -resize 300% -colorspace Gray -threshold 60% "$work/ocr.png"
        tesseract "$work/ocr.png" - --psm 11 2>/dev/null
    } | tr '[:upper:]' '[:lower:]' | tr -s ' \t'
}

expect_text() {
    local file=$1 text
    shift
    text=$(read_text "$file")
    printf '%s\n' "$text" >"${file%.png}.txt"
    # OCR drops or adds blanks now and then: compare without any.
    local squeezed wanted
    squeezed=$(tr -d ' \t\n' <<<"$text")
    for wanted in "$@"; do
        grep -qiF -- "${wanted// /}" <<<"$squeezed" ||
            fail "$(basename "$file") does not show \"$wanted\"; it reads: $text"
    done
}

# word_position IMAGE WORD: the centre of WORD in IMAGE, as "x y" pixels.
word_position() {
    convert "$1" -scale 300% -colorspace Gray -normalize "$work/ocr-words.png"
    tesseract "$work/ocr-words.png" - tsv 2>/dev/null |
        awk -F'\t' -v word="$2" 'tolower($12) == tolower(word) {
            printf "%d %d\n", ($7 + $9 / 2) / 3, ($8 + $10 / 2) / 3; found = 1; exit }
            END { exit !found }'
}

# click_word WINDOW IMAGE WORD: clicks WORD of a screenshot of WINDOW.
click_word() {
    local position
    position=$(word_position "$2" "$3") || fail "$(basename "$2") shows no \"$3\" to click"
    # shellcheck disable=SC2086 # "x y"
    xdotool mousemove --window "$1" $position click 1
}

shot() { import -window "$1" "$artifacts/$2"; }

focus() { xdotool windowfocus --sync "$1"; }

# popup_reading TEXT: prints the window titled "Postlark" whose picture reads TEXT.
popup_reading() {
    local id
    for id in $(windows_titled Postlark); do
        import -window "$id" "$work/probe.png" 2>/dev/null || continue
        read_text "$work/probe.png" | tr -d ' \t\n' | grep -qiF -- "${1// /}" || continue
        echo "$id"
        return 0
    done
    return 1
}

# ---- The tray host: trayer, an XEmbed panel; trayer_pid is its process.
panel_shown() { xwininfo -root -tree | grep -q '"panel"'; }
start_trayer() {
    local attempt
    for attempt in 1 2 3; do
        trayer --edge top --align right --widthtype pixel --width 200 --height 32 >>"$work/trayer.log" 2>&1 &
        trayer_pid=$!
        poll 10 panel_shown && return 0
        # Now and then trayer starts without a panel: a fresh one does not.
        log "trayer showed no panel (attempt $attempt); starting it again"
        kill "$trayer_pid" 2>/dev/null || true
        wait "$trayer_pid" 2>/dev/null || true
    done
    return 1
}
# ---- The program's icon in the tray (a small window of the class
# postlark at the panel's height) and its menu.
tray_icon() {
    local id
    for id in $(xdotool search --onlyvisible --classname postlark 2>/dev/null); do
        local WIDTH HEIGHT X Y SCREEN WINDOW
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if ((WIDTH <= 48 && HEIGHT <= 48 && Y < 32)); then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# The tray menu: a visible pop-up of the program, taller than the icon.
menu_shown() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW
    for id in $(xdotool search --onlyvisible --classname postlark 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        ((HEIGHT > 100 && WIDTH < 400)) && return 0
    done
    return 1
}

# find_icon [WHEN]: waits for the program's icon in the tray and aims at its
# middle: sets icon, icon_x and icon_y. WHEN ends the failure's text.
find_icon() {
    poll 10 tray_icon >/dev/null || fail "no icon of postlark in the tray${1:-}"
    icon=$(tray_icon)
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    icon_x=$((X + WIDTH / 2))
    icon_y=$((Y + HEIGHT / 2))
}
# exit_from_tray: the tray menu's "&Exit", picked with the caller's
# menu_command KEY..., ends the program (program_pid) with status 0.
exit_from_tray() {
    # "&Exit" shares its letter with "&Enabled": Up takes the last item.
    menu_command Up Return
    poll 10 bash -c "! kill -0 $program_pid" || fail "\"&Exit\" does not end the program"
    wait "$program_pid" || fail "the program exited with status $?"
    program_pid=""
}

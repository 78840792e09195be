#!/usr/bin/env bash
# The Debian package as a user meets it, as root on a Debian 12 machine:
#
#   tests/package/run.sh [ARTIFACT_DIR]
#
# Builds postlark_*.deb (scripts/package.sh, which runs lintian), installs it
# with apt-get, checks the installed menu entry, metadata and manual pages,
# starts the program the way the menu entry says under Xvfb and waits for its
# login window (screenshots go to ARTIFACT_DIR, default build/e2e-artifacts),
# then purges the package and checks that none of its
# files is left. It starts the program twice, on an English and on a German
# desktop (package-login-en.png, package-login-de.png). Exit status 0 when
# every check passed.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
artifacts=${1:-$source_dir/build/e2e-artifacts}
app_id=example.postlark.Postlark

((EUID == 0)) || {
    echo "package-test: run me as root (I install and purge a package)" >&2
    exit 1
}
if dpkg-query -W -f '${Status}' postlark 2>/dev/null | grep -q installed; then
    echo "package-test: postlark is installed already; purge it first" >&2
    exit 1
fi

work=$(mktemp -d -t postlark-package.XXXXXX)
chmod 755 "$work" # apt's sandbox user reads the package from here
installed=no
cleanup() {
    [[ $installed == no ]] || apt-get purge -y -q postlark >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package-test: FAIL: $*" >&2
    exit 1
}
mkdir -p "$artifacts"

"$source_dir/scripts/package.sh" "$work"
debs=("$work"/postlark_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "package.sh made no single postlark_*.deb"
[[ $(basename "${debs[0]}") =~ ^postlark_[0-9][^_]*_[a-z0-9]+\.deb$ ]] || fail "odd package name ${debs[0]}"

echo "package-test: apt-get install ./$(basename "${debs[0]}")"
installed=yes
(cd "$work" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$(basename "${debs[0]}")")
mapfile -t files < <(dpkg -L postlark)

# What the menu and the software centre read.
entry=/usr/share/applications/$app_id.desktop
desktop-file-validate "$entry" || fail "$entry does not validate"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream metadata does not validate"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
    "/usr/share/metainfo/$app_id.metainfo.xml")
[[ $launchable == "$app_id.desktop" ]] || fail "the metadata launches '$launchable', not $app_id.desktop"
for page in postlark postlark-pop3; do
    [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] || fail "no manual page for $page"
    man "$page" 2>&1 >/dev/null | grep . && fail "man $page warns"
done
for doc in copyright changelog.gz; do
    [[ -s /usr/share/doc/postlark/$doc ]] || fail "no /usr/share/doc/postlark/$doc"
done

# The installed program, started by the menu entry's command in a new home.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ $(command -v "${exec_line%% *}") == /usr/bin/postlark ]] || fail "Exec=$exec_line is not the installed program"
mkdir -m 700 "$work/home" "$work/runtime"
cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
cd "$HOME"
$POSTLARK_EXEC >"$HOME/program.log" 2>&1 &
pid=$!
# xdotool polls until the window shows; timeout bounds the wait.
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Postlark$' | head -1) || {
    cat "$HOME/program.log" >&2
    exit 1
}
import -window "$window" "$SHOT"
kill "$pid"
wait "$pid" 2>/dev/null || true
SESSION
# Once on an English desktop, once on a German one.
for language in en de; do
    if [[ $language == en ]]; then locale=(LANG=C.UTF-8); else locale=(LANG=de_DE.UTF-8 LANGUAGE=de); fi
    env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "${locale[@]}" \
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus POSTLARK_EXEC="$exec_line" \
        SHOT="$artifacts/package-login-$language.png" \
        xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" bash "$work/session.sh" ||
        fail "the installed program showed no login window ($language)"
    echo "package-test: the installed program showed its login window ($artifacts/package-login-$language.png)"
done

echo "package-test: apt-get purge postlark"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q postlark
installed=no
left=()
for file in "${files[@]}"; do
    # Folders that other packages share (/usr/share/man/man1 and so on) stay.
    [[ -d $file ]] && continue
    [[ -e $file || -L $file ]] && left+=("$file")
done
while IFS= read -r -d '' file; do
    left+=("$file")
done < <(find /usr /etc /var/lib /opt -xdev -iname '*postlark*' -print0 2>/dev/null)
((${#left[@]} == 0)) || fail "the purge left: ${left[*]}"
echo "package-test: passed"

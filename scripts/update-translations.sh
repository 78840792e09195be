#!/usr/bin/env bash
# Brings the translation sources (translations/*.ts) up to date with the texts
# in the program's sources (Qt's lupdate): new texts are added unfinished,
# texts that are gone are marked obsolete. Then translate the new ones (Qt
# Linguist, or by hand) and build: lrelease compiles them into the program.
#   scripts/update-translations.sh [LANGUAGE ...]   (default: every .ts file)
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
[[ -x $lupdate ]] || {
    echo "update-translations: lupdate is missing (Debian package qt6-l10n-tools)" >&2
    exit 1
}
cd "$source_dir"
if (($# == 0)); then
    ts_files=(translations/postlark_*.ts)
else
    ts_files=()
    for language in "$@"; do ts_files+=("translations/postlark_$language.ts"); done
fi
# No line numbers in the files: they would change with every edit of a source.
"$lupdate" -no-obsolete -locations none src -ts "${ts_files[@]}"

#!/usr/bin/env bash
# Fails when a text of the program has no finished translation: runs lupdate
# over the sources into a copy of each translations/postlark_<language>.ts
# and lists every text that comes out new or unfinished.
#   tests/i18n/untranslated-texts.sh SOURCE_DIR
# (scripts/update-translations.sh adds the new texts to the real files.)
set -euo pipefail

source_dir=$1
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
[[ -x $lupdate ]] || {
    echo "untranslated-texts: lupdate is missing (Debian package qt6-l10n-tools)" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for ts in "$source_dir"/translations/postlark_*.ts; do
    copy=$work/$(basename "$ts")
    cp "$ts" "$copy"
    (cd "$source_dir" && "$lupdate" -silent -no-obsolete -locations none src -ts "$copy")
    # Each message that lupdate leaves unfinished, by its source text.
    missing=$(awk '
        /<source>/ { source = $0; sub(/.*<source>/, "", source); sub(/<\/source>.*/, "", source) }
        /<translation type="unfinished"/ { print "  " source }
    ' "$copy")
    if [[ -n $missing ]]; then
        echo "$(basename "$ts"): texts without a finished translation (scripts/update-translations.sh adds them):"
        echo "$missing"
        status=1
    fi
done
exit $status

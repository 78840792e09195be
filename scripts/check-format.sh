#!/usr/bin/env bash
# Checks that every C++ source of the project follows .clang-format.
#   scripts/check-format.sh        lists the files that do not, exit 1
# Fix them with: clang-format -i FILE...
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null || {
    echo "check-format: clang-format is missing (scripts/ensure-packages.sh installs it)" >&2
    exit 1
}
unformatted=()
while IFS= read -r -d '' file; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z '*.cpp' '*.h')
if ((${#unformatted[@]} > 0)); then
    echo "check-format: these files do not follow .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: every source follows .clang-format"

#!/usr/bin/env bash
# Builds Postlark and runs all its tests:
#   scripts/test.sh [ctest options, e.g. -R pop3 or -L dovecot]
# Installs missing Debian packages first when run as root (names them and
# stops otherwise). Environment: see configure-build.sh.
set -euo pipefail

# shellcheck source=scripts/configure-build.sh
source "$(dirname "${BASH_SOURCE[0]}")/configure-build.sh"
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"

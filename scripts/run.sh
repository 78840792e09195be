#!/usr/bin/env bash
# Builds Postlark, with the two programs the README tries it out with
# (tools/postlark-pop3 and tests/oauth-test-server), and starts it:
#   scripts/run.sh
# Installs missing Debian packages first when run as root (names them and
# stops otherwise). Environment: see configure-build.sh.
set -euo pipefail

# shellcheck source=scripts/configure-build.sh
source "$(dirname "${BASH_SOURCE[0]}")/configure-build.sh"
cmake --build "$build_dir" -j "$jobs" --target postlark postlark-pop3 oauth-test-server
exec "$build_dir/src/postlark"

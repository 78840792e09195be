#!/usr/bin/env bash
# Builds Postlark, with the two programs the README tries it out with
# (tools/postlark-pop3 and tests/oauth-test-server), and starts it:
#   scripts/run.sh
# Installs the missing Debian packages of scripts/packages-run.txt first
# when run as root (names them and stops otherwise); as root it then only
# builds and says how to start the program as the user.
# Environment: see configure-build.sh.
set -euo pipefail

# Only the packages that building and running need (scripts/packages-run.txt).
ensure_packages=--run
# shellcheck source=scripts/configure-build.sh
source "$(dirname "${BASH_SOURCE[0]}")/configure-build.sh"
cmake --build "$build_dir" -j "$jobs" --target postlark postlark-pop3 oauth-test-server
# Never the windows as root: they would keep root's settings and keys.
if ((EUID == 0)); then
    echo "run: built; start Postlark as your own user (not root): $build_dir/src/postlark"
    exit 0
fi
exec "$build_dir/src/postlark"

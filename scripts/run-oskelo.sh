#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Oskelo and starts it. Arguments
# are passed on to the program (a settings file's path).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/bin/oskelo" "$@"

#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh"
exec "${ORVANTA_BUILD_DIR:-$ROOT/build}/bin/orvanta" "$@"

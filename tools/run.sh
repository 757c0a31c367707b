#!/usr/bin/env bash
# Sets up, builds and starts the companion.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
exec ./build/pimblet "$@"

#!/usr/bin/env bash
# clang-tidy over core/ with the checked-in .clang-tidy; needs build/compile_commands.json
# (tools/build.sh writes it). Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/compile_commands.json ]; then
  echo "build/compile_commands.json is missing; run tools/build.sh first" >&2
  exit 1
fi
git ls-files 'core/*.cc' | xargs -P"$(nproc)" -n4 clang-tidy -p build --quiet 2> >(grep -v "warnings generated" >&2)

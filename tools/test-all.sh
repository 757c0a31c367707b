#!/usr/bin/env bash
# Sets up, builds and runs every test: formatting, types, lint and clang-tidy, C++ (ctest), pages (vitest)
# and end to end against the real executable under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh

echo "== formatting, types and lint"
git ls-files 'core/*.cc' 'core/*.h' 'tests/core/*.cc' 'tests/core/*.h' 'bench/*.c' | xargs clang-format --dry-run --Werror
npx prettier --check . --log-level warn
npm run typecheck --silent
npx eslint . --max-warnings 0
bash tools/tidy.sh

echo "== C++ tests"
(cd build && ctest --output-on-failure -j2)

echo "== page tests"
npm test --silent

echo "== end to end"
PIMBLET_BINARY="$PWD/build/pimblet" xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- node --test --test-concurrency=1 tests/e2e/ 2> >(grep -v '^dbus-daemon' >&2)

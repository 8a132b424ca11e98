#!/usr/bin/env bash
# Runs every test: the host's unit tests (ctest), the page's unit tests (Vitest),
# the page in Debian's chromium, and the real window under Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_BUILD_DIR:-$here/build}
export VELMORAN_BUILD_DIR=$build
bash "$here/scripts/build.sh"

echo "== host unit tests"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

echo "== page unit tests"
(cd "$here/page" && npx tsc --noEmit && npx vitest run)

shopt -s nullglob
browser_tests=("$here"/tests/browser/*.test.mjs)
if ((${#browser_tests[@]})); then
  echo "== page in chromium"
  node --test --test-concurrency=1 "${browser_tests[@]}"
fi

window_tests=("$here"/tests/window/*.test.mjs)
if ((${#window_tests[@]})); then
  echo "== the real window under Xvfb"
  node --test --test-concurrency=1 "${window_tests[@]}"
fi

echo "== the Windows build under wine"
bash "$here/scripts/test-windows.sh"

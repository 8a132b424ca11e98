#!/usr/bin/env bash
# Runs every benchmark after a build; each prints its figures and its ratio against
# a peer measured in the same run. Not part of the tests: these machines are shared
# and noisy, so the figures are for reading, not for asserting.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export VELMORAN_BUILD_DIR=${VELMORAN_BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
cd "$here"
echo "== page size budget";            node bench/page-budget.mjs
echo "== start-up and memory";         node bench/startup-memory.mjs
echo "== bridge round trip";           node bench/bridge-roundtrip.mjs
echo "== animation cost and idle CPU"; node bench/motion-bench.mjs "$VELMORAN_BUILD_DIR/velmoran"
echo "== repaints of the watched chat screen"; node bench/motion-repaints.mjs
echo "== idle chat screen, velmoran against chromium"; node bench/idle-cpu.mjs "$VELMORAN_BUILD_DIR/velmoran"
echo "== update download and signature check"; bash bench/update-bench.sh
echo "== update manifest reading, worst shapes"; cmake --build "$VELMORAN_BUILD_DIR" --target velmoran_manifest_bench -j2 >/dev/null && "$VELMORAN_BUILD_DIR/bench/velmoran_manifest_bench"

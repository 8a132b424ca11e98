#!/usr/bin/env bash
# Update client benchmarks: download throughput against the curl command, and the
# signature check against `minisign -V`. Each prints its ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_BUILD_DIR:-$here/build}
cmake --build "$build" --target velmoran_update_bench -j2 >/dev/null
"$build/bench/velmoran_update_bench" download "${DOWNLOAD_MIB:-200}" "${ROUNDS:-5}"
"$build/bench/velmoran_update_bench" resume "${RESUME_MIB:-64}" "${ROUNDS:-5}"
"$build/bench/velmoran_update_bench" verify "${VERIFY_MIB:-100}" "${ROUNDS:-5}"

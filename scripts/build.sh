#!/usr/bin/env bash
# Builds the page and the host into build/ (or the folder given as $VELMORAN_BUILD_DIR).
# With --run, only the program itself, in the same folder: a later full build adds
# the tests and benchmarks there without building anything twice.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_BUILD_DIR:-$here/build}
if [[ ${1-} == --run ]]; then
  bash "$here/scripts/setup.sh" --run
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" -j "${VELMORAN_JOBS:-$(nproc)}" --target velmoran
  exit
fi
bash "$here/scripts/setup.sh"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
elif grep -q '^VELMORAN_BUILD_TESTS:BOOL=OFF$' "$build/CMakeCache.txt"; then
  cmake -S "$here" -B "$build" -DVELMORAN_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build" -j "${VELMORAN_JOBS:-$(nproc)}"

#!/usr/bin/env bash
# Builds the program, the host's unit tests and the fuzz corpus replays with AddressSanitizer
# (leaks included) and UndefinedBehaviorSanitizer in build-sanitize/ (or
# $VELMORAN_SANITIZE_BUILD_DIR) and runs them with ctest. Any report fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_SANITIZE_BUILD_DIR:-$here/build-sanitize}
bash "$here/scripts/setup.sh"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
if [[ ! -f $build/CMakeCache.txt ]]; then
  # RelWithDebInfo: optimised as shipped (a Debug build would also report itself as
  # one to the page), with line numbers in the reports.
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target velmoran velmoran_host_tests velmoran_fuzz_replays

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

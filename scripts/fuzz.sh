#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/, or $VELMORAN_FUZZ_BUILD_DIR) and runs
# each for the given seconds (60 by default), one after another on one core.
# Usage: bash scripts/fuzz.sh [seconds-per-target] [target...]
# ($VELMORAN_FUZZ_FLAGS adds libFuzzer flags, e.g. "-len_control=0".)
# New inputs collect in build-fuzz/corpus/<target>/; a crash, leak, time-out or
# broken property is kept in build-fuzz/findings/<target>/ and makes the script
# fail once every target has run. To keep a finding, copy it into
# tests/fuzz/corpus/<target>/: the test command replays those.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${1:-60}
shift || true
all_targets=(manifest version base64 minisign archive asset_path bridge_message)
[[ $# -gt 0 ]] && targets=("$@") || targets=("${all_targets[@]}")

bash "$here/scripts/setup.sh"
# Clang 19 and its libFuzzer runtime: only this script needs them.
bash "$here/scripts/install-packages.sh" clang-19 libclang-rt-19-dev

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORAN_FUZZ=ON -DVELMORAN_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/velmoran_fuzz_}"

# Inputs longer than this are not tried ($VELMORAN_FUZZ_MAX_LEN raises it): short
# inputs run many times faster and reach the same branches; archives need room for
# a few entries. Faults that need size (deep nesting, many members) want a longer
# run with a larger limit.
max_len() {
  case $1 in
    archive) echo 16384 ;;
    *) echo "${VELMORAN_FUZZ_MAX_LEN:-4096}" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
[[ -n $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$symbolizer}
summary=()
failed=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  mkdir -p "$corpus" "$findings"
  log=$build/findings/$target.log
  echo "== fuzzing $target for ${seconds}s"
  set +e
  "$build/tests/fuzz/velmoran_fuzz_$target" "$corpus" "$here/tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 ${VELMORAN_FUZZ_FLAGS:-} >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(find "$findings" -type f | wc -l)
  summary+=("$(printf '%-16s %10s inputs  %4s in corpus  %s finding(s)  exit %s' "$target" "${runs:-?}" \
    "$(find "$corpus" -type f | wc -l)" "$found" "$status")")
  if ((status != 0 || found > 0)); then
    failed=1
    echo "   finding(s) in $findings (log: $log)"
    grep -m3 -E 'ERROR|SUMMARY|fuzz property broken|out-of-memory|deadly signal' "$log" | sed 's/^/   /' || true
  fi
done
echo "== fuzzing totals"
printf '%s\n' "${summary[@]}"
exit $failed

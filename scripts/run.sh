#!/usr/bin/env bash
# Builds and starts Velmoran. Without a display it runs the window under Xvfb,
# saves a screenshot of what a user would see to build/screenshot.png and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_BUILD_DIR:-$here/build}
export VELMORAN_BUILD_DIR=$build
# Only the program: its tests and benchmarks wait for scripts/test.sh.
bash "$here/scripts/build.sh" --run

if [[ -n ${DISPLAY:-} ]]; then
  exec "$build/velmoran" "$@"
fi

shot=$build/screenshot.png
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
"$build/velmoran" "$@" &
app=$!
# The splash takes about 4 s; the chat screen is what a user then sees.
sleep "${VELMORAN_SHOT_DELAY:-10}"
import -window root "$shot"
echo "No display: ran under Xvfb and saved a screenshot to $shot"

# Sourced by the Windows package tests: a wine prefix of the test's own in the
# Windows build folder, wine's server for it, a work folder, and the helpers they
# share. The test sets `build`, `test_name` (for its failures) and `prefix_name`
# first; what it starts in the background it adds to `background_pids`, ended at
# exit with wine's server and the work folder.
loader=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d)
export WINEPREFIX=$build/$prefix_name WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wineserver" -p
background_pids=
trap '"$wineserver" -k 2>/dev/null || true; for p in $background_pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

fail() {
  echo "$test_name: $*" >&2
  exit 1
}
# Waits until the command succeeds; the limit only keeps a hang from holding the run.
wait_for() {
  local what=$1 deadline=$((SECONDS + 120))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "gave up waiting for $what"
    sleep 0.05
  done
}

# A display for the whole prefix (wine's desktop keeps the one it starts with), for
# the passive installer's progress. Xvfb picks a free one itself and names it once
# it takes connections. Then the prefix itself.
start_display_and_prefix() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  background_pids+=" $!"
  wait_for "Xvfb to start" test -s "$work/display"
  export DISPLAY=:$(tr -d '\n' <"$work/display")
  unset WAYLAND_DISPLAY
  "$loader" wineboot --init </dev/null >/dev/null 2>&1
}

reg_query() { "$loader" reg query "$@" 2>/dev/null | tr -d '\r'; }
# Where the web view runtime says it is installed, for the user: wine has no
# runtime, so a stand-in version goes where it would be.
register_runtime() {
  "$loader" reg add 'HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
    /v pv /t REG_SZ /d 120.0.2210.91 /f >/dev/null 2>&1 || fail "could not register the stand-in runtime"
}

user_dir=$WINEPREFIX/drive_c/users/$(id -un)
install_dir=$user_dir/AppData/Local/Programs/Velmoran
uninstall_keys='Software\Microsoft\Windows\CurrentVersion\Uninstall'

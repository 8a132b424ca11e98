#!/usr/bin/env bash
# Runs the Windows build's checks under wine, in a wine prefix of their own inside
# build-windows: the host's unit tests, cross-built (the window's among them, on an
# X server of the run's own), and the real velmoran.exe,
# which without a web view runtime must end its start-up through fail-fast with
# "Failed to setup app: " on its error stream, the installers the release tool
# makes, and an update through them from a local server. Builds what it needs
# first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_WINDOWS_BUILD_DIR:-$here/build-windows}
export VELMORAN_WINDOWS_BUILD_DIR=$build
bash "$here/scripts/build-windows.sh" --tests
bash "$here/scripts/install-packages.sh" xvfb

loader=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEARCH=win64
# No runtime of the system's .NET or web engine is wanted in the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# Everything the run starts goes at its end, whatever happened: the wine server,
# the X server, the HTTPS test server, the temporary files.
xvfb='' https_pid='' https_dir='' errors=''
clean_up() {
  "$server" -k 2>/dev/null || true
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; fi
  if [[ -n $https_pid ]]; then kill "$https_pid" 2>/dev/null && wait "$https_pid" 2>/dev/null; fi
  if [[ -n $https_dir ]]; then rm -rf "$https_dir"; fi
  rm -f "$display_file" ${errors:+"$errors"}
}
display_file=$(mktemp)
trap clean_up EXIT
# The window's tests open real windows: an X server of the run's own, started
# before wine's server so that wine's desktop takes its screen's size.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
while [[ ! -s $display_file ]]; do
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=:$(head -n 1 "$display_file")
# One server for the whole run, so each program starts in milliseconds.
"$server" -p
# wineboot makes the prefix the first time and starts the prefix's own services:
# started by a test instead, they would hold its output pipe open past its end.
"$loader" wineboot --init </dev/null >/dev/null 2>&1

echo "== the HTTPS test server on localhost, on the Linux side"
# The Windows transfer's tests reach it by the ports it names once it listens, and
# trust its authority in this prefix's own store.
https_dir=$(mktemp -d)
python3 "$here/tests/fixtures/windows/https_test_server.py" "$https_dir" &
https_pid=$!
until [[ -f $https_dir/server.json ]]; do
  if ! kill -0 "$https_pid" 2>/dev/null; then
    echo "the HTTPS test server ended before it listened" >&2
    exit 1
  fi
  sleep 0.05
done
read -r https_port other_port stranger_port https_ca proxy_port mute_port < <(python3 -c '
import json, sys
info = json.load(open(sys.argv[1]))
print(info["port"], info["other_port"], info["stranger_port"], info["ca_file"], info["proxy_port"], info["mute_port"])' \
  "$https_dir/server.json")
export VELMORAN_TEST_HTTPS_PORT=$https_port VELMORAN_TEST_HTTPS_OTHER_PORT=$other_port
export VELMORAN_TEST_HTTPS_STRANGER_PORT=$stranger_port
export VELMORAN_TEST_PROXY_PORT=$proxy_port VELMORAN_TEST_MUTE_PORT=$mute_port
export VELMORAN_TEST_HTTPS_CA="Z:${https_ca//\//\\}"
echo "  https://localhost:$https_port and :$other_port (trusted), https://localhost:$stranger_port" \
  "(an untrusted authority);" \
  "a tunnelling proxy on 127.0.0.1:$proxy_port"

echo "== host unit tests under wine"
echo "Left out on Windows:"
sed 's/^/  /' "$build/host-tests-left-out.txt"
ctest --test-dir "$build" --output-on-failure -j "${VELMORAN_JOBS:-$(nproc)}" --timeout 300

echo "== velmoran.exe: one graphical executable needing only the system's libraries"
python3 - "$build/velmoran.exe" <<'PY'
import re, subprocess, sys
exe = sys.argv[1]
dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True).stdout
system = {"advapi32.dll", "bcrypt.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll", "user32.dll",
          "ws2_32.dll", "crypt32.dll", "winhttp.dll", "iphlpapi.dll", "gdi32.dll", "comctl32.dll", "dwmapi.dll", "uxtheme.dll"}
imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
faults = [f"imports {name}, which is not the system's" for name in sorted(imports - system)]
if "(Windows GUI)" not in dump:
    faults.append("is not a graphical program")
data = open(exe, "rb").read()
for text in ("CompanyName", "tavrel", "ProductName", "Velmoran", "ProductVersion"):
    if text.encode("utf-16-le") not in data:
        faults.append(f"has no {text} in its version resource")
for text in (b"Microsoft.Windows.Common-Controls", b"PerMonitorV2"):
    if text not in data:
        faults.append(f"has no {text.decode()} in its manifest")
stack = dict(re.findall(r"(SizeOfStack\w+)\s+([0-9a-fA-F]+)", dump))
if int(stack.get("SizeOfStackReserve", "0"), 16) != 1 << 20 or int(stack.get("SizeOfStackCommit", "0"), 16) != 4096:
    faults.append(f"reserves {stack} for its main thread's stack, not 1 MiB with 4 KiB committed")
if data.count(b"\x89PNG\r\n\x1a\n") < 6:
    faults.append("has fewer than the icon group's six PNG images")
for fault in faults:
    print("velmoran.exe " + fault, file=sys.stderr)
print("imports: " + ", ".join(sorted(imports)))
sys.exit(1 if faults else 0)
PY

echo "== velmoran.exe under wine, without a web view runtime"
errors=$(mktemp)
started=$(date +%s%N)
set +e
# The wait is for the program's own end; the time-out only keeps a hang from
# holding the run.
timeout 120 "$loader" "$build/velmoran.exe" </dev/null >/dev/null 2>"$errors"
status=$?
set -e
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
if [[ $status -ne 2 ]] || ! grep -q '^Failed to setup app: ' "$errors"; then
  echo "velmoran.exe ended with status $status after ${elapsed_ms} ms (fail-fast shows as 2); its error stream:" >&2
  cat "$errors" >&2
  exit 1
fi
echo "velmoran.exe failed fast as it should in ${elapsed_ms} ms (status $status):"
sed -n '1,2s/^/  /p' "$errors"

echo "== the installers under wine"
bash "$here/tests/package/windows_installers_test.sh"

echo "== an update end to end under wine"
bash "$here/tests/package/windows_update_test.sh"

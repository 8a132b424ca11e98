#!/usr/bin/env bash
# An update end to end under wine, in a wine prefix of its own: an installed copy
# (a stand-in built from the core, installed by an installer of version 0.1.0
# made of the product's own NSIS script or MSI source) checks a local HTTPS
# server and downloads and installs through the bridge's dispatcher, as the page
# asks. The real installers the release tool makes of version 0.2.0 replace it
# and start the new version with the same arguments: the NSIS installer passive,
# and quiet out of a ZIP archive; the MSI package quiet, with an installer
# argument. A tampered download, an older version and an older release signed as
# what it is but offered as the new one are refused with nothing written.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELMORAN_WINDOWS_BUILD_DIR:-$here/build-windows}
driver=$build/tests/host/velmoran_update_driver.exe
started=$SECONDS
test_name="windows update" prefix_name=wine-prefix-update
source "$here/tests/package/wine_prefix.sh"
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
[[ -f $driver ]] || fail "$driver is missing (scripts/build-windows.sh --tests builds it)"

start_display_and_prefix
# The MSI installs only where the web view runtime says it is installed.
register_runtime

installed="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Velmoran\\velmoran.exe"
temp_dir=$("$loader" winepath -u "$("$loader" cmd /c echo %TEMP% </dev/null | tr -d '\r')" 2>/dev/null)

# ---- the server, the signing key and the two releases ---------------------------
served=$work/served
mkdir -p "$served" "$work/server"
python3 "$here/tests/fixtures/windows/update_server.py" "$served" "$work/server" 2>"$work/server.log" &
background_pids+=" $!"
wait_for "the update server to listen" test -s "$work/server/server.json"
port=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["port"])' "$work/server/server.json")
base=https://localhost:$port
ca=$work/server/ca.pem
minisign -G -W -p "$work/update.pub" -s "$work/update.key" >/dev/null
pubkey=$(base64 -w0 "$work/update.pub")

echo "== the release tool makes both installers of 0.2.0"
release() {
  bash "$here/scripts/release.sh" --target windows --kind "$1" --version 0.2.0 --secret-key "$work/update.key" \
    --url-base "$base/" --out "$served" --build-dir "$build/release" \
    -- -DVELMORAN_UPDATE_PUBKEY="$pubkey" >"$work/release-$1.log" 2>&1 ||
    { cat "$work/release-$1.log" >&2; fail "release.sh --kind $1 failed"; }
  cp "$build/release/installer-files/velmoran.exe" "$work/velmoran-$1.exe"
}
release nsis
release msi
setup=velmoran-0.2.0-windows-x86_64-setup.exe
msi=velmoran-0.2.0-windows-x86_64.msi

# The stand-in as version 0.1.0, in installers of the product's own sources.
old=$work/old
mkdir -p "$old"
cp "$driver" "$old/velmoran.exe"
cp "$build/release/installer-files/WebView2Loader.dll" "$build/release/installer-files/velmoran.ico" "$old/"
makensis -V1 -DVERSION=0.1.0 -DVERSION_QUAD=0.1.0.0 -DPROGRAM_DIR="$old" -DICON_FILE="$old/velmoran.ico" \
  -DOUT_FILE="$work/setup-0.1.0.exe" "$here/packaging/windows/velmoran.nsi" >/dev/null
(cd "$old" && wixl -a x64 -D Version=0.1.0 -D NumericVersion=0.1.0 -o "$work/velmoran-0.1.0.msi" \
  "$here/packaging/windows/velmoran.wxs")

# The old releases, each signed for the version it is.
for file in setup-0.1.0.exe velmoran-0.1.0.msi; do
  cp "$work/$file" "$served/$file"
  minisign -S -s "$work/update.key" -m "$served/$file" -t $'timestamp:1714560000\tversion:0.1.0' </dev/null >/dev/null
done

# Offers that must be refused, beside the release's own manifest: the real
# signature over a download one byte apart; an older version than the installed
# one; the old release, signed for what it is, offered as the new one.
python3 - "$served" "$base" <<'PY'
import base64, copy, json, sys, zipfile
served, base = sys.argv[1:]
latest = json.load(open(f"{served}/latest.json"))
def write(name, manifest):
    json.dump(manifest, open(f"{served}/{name}", "w"))
tampered = copy.deepcopy(latest)
for entry in tampered["platforms"].values():
    name = entry["url"].rsplit("/", 1)[1]
    data = bytearray(open(f"{served}/{name}", "rb").read())
    data[len(data) // 2] ^= 1
    open(f"{served}/tampered-{name}", "wb").write(data)
    entry["url"] = f"{base}/tampered-{name}"
write("tampered.json", tampered)
write("older.json", dict(copy.deepcopy(latest), version="0.0.9"))
replayed = copy.deepcopy(latest)
for key, name in (("windows-x86_64-nsis", "setup-0.1.0.exe"), ("windows-x86_64-msi", "velmoran-0.1.0.msi")):
    signature = base64.b64encode(open(f"{served}/{name}.minisig", "rb").read()).decode()
    replayed["platforms"][key] = {"url": f"{base}/{name}", "signature": signature}
write("replayed.json", replayed)
# The NSIS installer inside a ZIP archive, after a file that is not an installer.
with zipfile.ZipFile(f"{served}/velmoran-0.2.0-windows-x86_64.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("docs/readme.txt", "Velmoran 0.2.0")
    archive.write(f"{served}/velmoran-0.2.0-windows-x86_64-setup.exe", "bin/velmoran-0.2.0-windows-x86_64-setup.exe")
PY
minisign -S -s "$work/update.key" -m "$served/velmoran-0.2.0-windows-x86_64.zip" \
  -t $'timestamp:1714560000\tversion:0.2.0' </dev/null >/dev/null
python3 - "$served" "$base" <<'PY'
import base64, copy, json, sys
served, base = sys.argv[1:]
zipped = json.load(open(f"{served}/latest.json"))
name = "velmoran-0.2.0-windows-x86_64.zip"
signature = base64.b64encode(open(f"{served}/{name}.minisig", "rb").read()).decode()
zipped["platforms"]["windows-x86_64-nsis"] = {"url": f"{base}/{name}", "signature": signature}
json.dump(zipped, open(f"{served}/zipped.json", "w"))
PY

# ---- the installed copy -------------------------------------------------------
log=$work/driver.log
# Runs the installed copy against the manifest $2 as an installation of kind $1,
# with the remaining arguments as its own; what it and the processes it starts
# write to their error stream (wine's trace of each process start among it) goes
# to driver.err. Sets $status.
run_installed() {
  local kind=$1 manifest=$2
  shift 2
  : >"$log"
  set +e
  VELMORAN_DRIVER_LOG=$(windows_path "$log") VELMORAN_DRIVER_ENDPOINT=$base/$manifest \
    VELMORAN_DRIVER_PUBKEY=$pubkey VELMORAN_DRIVER_KIND=$kind VELMORAN_DRIVER_SETTINGS=${settings:-"{}"} \
    VELMORAN_DRIVER_CA=$(windows_path "$ca") WINEDEBUG=-all,+process \
    timeout 120 "$loader" "$installed" "$@" </dev/null >/dev/null 2>"$work/driver.err"
  status=$?
  set -e
}
# The uninstall entries (the system's, under the machine's keys under wine, and
# the user's) name Velmoran once, at 0.2.0.
only_installation_is_0.2.0() {
  python3 - <(reg_query "HKLM\\$uninstall_keys" /s; echo; reg_query "HKCU\\$uninstall_keys" /s) <<'PY'
import re, sys
blocks = open(sys.argv[1]).read().split("\n\n")
ours = [b for b in blocks if re.search(r"^ +DisplayName +REG_SZ +Velmoran$", b, re.M)]
versions = [v for b in ours for v in re.findall(r"^ +DisplayVersion +REG_SZ +(\S+)$", b, re.M)]
sys.exit(0 if versions == ["0.2.0"] else 1)
PY
}
updater_folders() { find "$temp_dir" -maxdepth 1 -name 'Velmoran-*-updater-*' | wc -l; }
# Refused: the status and the last line of the log as given, the installed copy
# as it was, nothing in the temporary folder.
expect_refused() {
  local kind=$1 manifest=$2 want_status=$3 want=$4
  run_installed "$kind" "$manifest" --flag
  [[ $status == "$want_status" && $(tail -n 1 "$log") == "$want" ]] ||
    fail "$manifest ($kind): status $status, log: $(cat "$log"); wanted status $want_status and the last line: $want"
  cmp -s "$driver" "$install_dir/velmoran.exe" || fail "$manifest ($kind) changed the installed copy"
  [[ $(updater_folders) == 0 ]] || fail "$manifest ($kind) left a download in $temp_dir"
}
# The new version's start as wine traced it: the installed program started with a
# command line that, split as the program reads it, is exactly the arguments given
# after $1 (the trace file), and then running: its first thread asks for the web
# view runtime's folder, on its way to the start-up failure it ends with here (a
# program the installer starts has no error stream to say so on).
expect_started_with() {
  python3 - "$@" <<'PY'
import re, sys
trace, want = sys.argv[1], sys.argv[2:]
text = open(trace, encoding="utf-8", errors="replace").read()
string = r'L"((?:[^"\\]|\\.)*)"'
unescape = lambda s: re.sub(r"\\(.)", r"\1", s)
program = lambda image: unescape(image).lower().endswith("\\velmoran\\velmoran.exe")
lines = [unescape(line) for image, line in re.findall(rf'NtCreateUserProcess L"[^"]*" image {string} cmdline {string}', text)
         if program(image)]
threads = [tid for image, tid in re.findall(rf"NtCreateUserProcess {string} pid [0-9a-f]+ tid ([0-9a-f]+)", text) if program(image)]
if not lines or not threads:
    sys.exit("no start of the installed program was traced")
if not re.search(rf'^{threads[-1]}:trace:process:GetEnvironmentVariableW \(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"', text, re.M):
    sys.exit("the new version was started but did not run")
def split(line):
    args, arg, have, quoted, i = [], "", False, False, 0
    while i < len(line):
        c = line[i]
        if c == "\\":
            n = len(line[i:]) - len(line[i:].lstrip("\\"))
            i += n
            if i < len(line) and line[i] == '"':
                arg += "\\" * (n // 2)
                if n % 2:
                    arg += '"'
                    i += 1
            else:
                arg += "\\" * n
            have = True
        elif c == '"':
            if quoted and line[i + 1:i + 2] == '"':
                arg += '"'
                i += 1
            else:
                quoted = not quoted
            have, i = True, i + 1
        elif c in " \t" and not quoted:
            if have:
                args.append(arg)
            arg, have, i = "", False, i + 1
        else:
            arg, have, i = arg + c, True, i + 1
    if have:
        args.append(arg)
    return args
got = split(lines[-1])[1:]
if got != want:
    sys.exit(f"the new version started with {got}, not {want} (its command line: {lines[-1]})")
PY
}
# Updated: the installed copy went check, offer, download, clean-up and ended with
# 0; the installer replaced it with $2 and started it with the arguments after
# $5; the download $3 stayed in its folder, where the installer started was $4.
expect_updated() {
  local kind=$1 program=$2 download=$3 inside=$4 original=$5
  shift 5
  [[ $status == 0 ]] || fail "the $kind update ended with status $status, log: $(cat "$log")"
  local size args_text="" folder
  size=$(stat -c %s "$served/$download")
  for arg in "$@"; do args_text+=" [$arg]"; done
  [[ $(grep -v '^event Progress' "$log" | tr '\n' '|') == "started 0.1.0 with$args_text|offered 0.2.0|event Started|event Finished|window hidden|" ]] ||
    fail "the $kind update did not go check, offer, download, clean-up: $(cat "$log")"
  grep -Eq "^event Progress: [1-9][0-9]* chunks, $size bytes$" "$log" ||
    fail "the download's progress does not add up to $size bytes: $(cat "$log")"
  wait_for "the $kind installer to replace the installed copy" cmp -s "$program" "$install_dir/velmoran.exe"
  wait_for "the new version to start" expect_started_with "$work/driver.err" "$@" 2>/dev/null
  expect_started_with "$work/driver.err" "$@" || fail "the $kind update did not start the new version with the same arguments"
  folder=$(find "$temp_dir" -maxdepth 1 -name 'Velmoran-0.2.0-updater-*')
  cmp -s "$folder/$inside" "$original" || fail "the $kind installer is not $temp_dir/Velmoran-0.2.0-updater-*/$inside"
  rm -rf "$folder"
}
uninstall_nsis() {
  "$loader" "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Velmoran\\uninstall.exe" /S
  wait_for "the uninstaller to remove the program" test ! -e "$install_dir/velmoran.exe"
}
install_old_nsis() {
  "$loader" "$work/setup-0.1.0.exe" /S || fail "installing 0.1.0 failed"
  cmp -s "$driver" "$install_dir/velmoran.exe" || fail "0.1.0 is not the installed copy"
}

echo "== trusting the test server's CA in the prefix"
VELMORAN_DRIVER_TRUST=$(windows_path "$ca") "$loader" "$driver" || fail "the test CA could not be added to the prefix's store"

echo "== NSIS: 0.1.0 installed, refused offers change nothing"
install_old_nsis
expect_refused nsis tampered.json 1 "failed: The signature verification failed"
expect_refused nsis older.json 0 "no update"
expect_refused nsis replayed.json 1 "failed: The update was signed for version 0.1.0 but the update endpoint announced version 0.2.0. The endpoint response may have been tampered with to force installing a different release."

echo "== NSIS: the update replaces the installed copy and starts the new version"
nsis_args=(--flag "two words" 'C:\a b\' 'say "hi"')
run_installed nsis latest.json "${nsis_args[@]}"
expect_updated nsis "$work/velmoran-nsis.exe" "$setup" Velmoran-0.2.0-installer.exe "$served/$setup" "${nsis_args[@]}"
reg_query "HKCU\\$uninstall_keys\\com.tavrel.velmoran" | grep -Eq '^ +DisplayVersion +REG_SZ +0\.2\.0$' ||
  fail "the uninstall entry does not say 0.2.0"
uninstall_nsis

echo "== NSIS in a ZIP archive, quiet: unpacked, and the first installer in it started"
install_old_nsis
settings='{"windows":{"installMode":"quiet"}}'
run_installed nsis zipped.json --zipped
settings=
expect_updated nsis "$work/velmoran-nsis.exe" velmoran-0.2.0-windows-x86_64.zip "bin/$setup" "$served/$setup" --zipped
uninstall_nsis

echo "== MSI: 0.1.0 installed, a tampered download changes nothing"
"$loader" msiexec /i "$(windows_path "$work/velmoran-0.1.0.msi")" /qn || fail "installing the 0.1.0 package failed"
cmp -s "$driver" "$install_dir/velmoran.exe" || fail "the 0.1.0 package did not install the stand-in"
expect_refused msi tampered.json 1 "failed: The signature verification failed"

echo "== MSI: quiet, with an installer argument, replaces the installed copy and starts the new version"
# msiexec under wine splits a LAUNCHAPPARGS value with doubled quotes: no spaces here.
msi_args=(--flag --name=value 'C:\folder\')
settings='{"windows":{"installMode":"quiet","installerArgs":["REBOOT=ReallySuppress"]}}'
run_installed msi latest.json "${msi_args[@]}"
settings=
expect_updated msi "$work/velmoran-msi.exe" "$msi" Velmoran-0.2.0-installer.msi "$served/$msi" "${msi_args[@]}"
# The package removes the old one once it has installed the new one (and started
# it): in the end, one installation, of 0.2.0, and its program.
wait_for "the old package to be removed" only_installation_is_0.2.0
cmp -s "$work/velmoran-msi.exe" "$install_dir/velmoran.exe" || fail "removing the old package took the new program"

echo "the Windows update passed in $((SECONDS - started)) s"

#!/usr/bin/env bash
# The Windows installers under wine, in a wine prefix of their own: the release
# tool makes and signs both kinds; the NSIS installer installs silently for the
# user, asks nothing in passive mode, replaces a running copy once it has ended
# and starts the new one with the given arguments, and its uninstaller removes
# what it installed; the MSI package installs, starts the program on request (with
# its arguments) and is removed again. The web view's profile folder stays with
# the user throughout.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${VELMORAN_WINDOWS_BUILD_DIR:-$here/build-windows}
started=$SECONDS
test_name="windows installers" prefix_name=wine-prefix-installers
source "$here/tests/package/wine_prefix.sh"
start_display_and_prefix
absent() { [[ ! -e $1 ]]; }
has_line() { grep -qxF -- "$2" "$1" 2>/dev/null; }

windows_install_dir="C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Velmoran"
start_entry="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Velmoran.lnk"
profile=$user_dir/AppData/Local/com.tavrel.velmoran
nsis_key="HKCU\\$uninstall_keys\\com.tavrel.velmoran"

# Installed, the program's files, the Start menu entry and nothing else of ours.
expect_installed() {
  local program=$1
  for file in velmoran.exe WebView2Loader.dll; do
    [[ -f $install_dir/$file ]] || fail "$file was not installed in $install_dir"
  done
  cmp -s "$program" "$install_dir/velmoran.exe" || fail "the installed velmoran.exe is not $program"
  [[ -f $start_entry ]] || fail "no Start menu entry $start_entry"
}
# Removed: the folder, the entry and the uninstall entry go, the profile stays.
expect_removed() {
  wait_for "the uninstaller to remove $install_dir" absent "$install_dir"
  [[ ! -e $start_entry ]] || fail "the Start menu entry stayed"
  [[ -f $profile/keep ]] || fail "the web view's profile folder went with the program"
}

echo "== the release tool makes both installers"
minisign -G -W -p "$work/update.pub" -s "$work/update.key" >/dev/null
publish=$work/publish
release() {
  bash "$here/scripts/release.sh" --target windows --kind "$1" --version 0.2.0 --secret-key "$work/update.key" \
    --url-base https://localhost/files/ --out "$publish" --build-dir "$build/release" \
    -- -DVELMORAN_UPDATE_PUBKEY="$(base64 -w0 "$work/update.pub")" >"$work/release-$1.log" 2>&1 ||
    { cat "$work/release-$1.log" >&2; fail "release.sh --kind $1 failed"; }
  grep -qxF "inline constexpr const char* kInstallerKind = \"$1\";" \
    "$build/release/generated/config/build_settings.h" || fail "the $1 release's program does not name its installer"
}
check_download() {
  local file=$publish/$1 platform=$2
  minisign -V -p "$work/update.pub" -m "$file" -x "$file.minisig" >"$work/verify.txt" ||
    fail "the signature of $1 does not verify"
  grep -q $'^Trusted comment: timestamp:[0-9]*\tversion:0.2.0$' "$work/verify.txt" ||
    fail "the trusted comment of $1 does not carry the version: $(cat "$work/verify.txt")"
  python3 - "$publish/latest.json" "$platform" "$1" "$file.minisig" <<'PY' || fail "latest.json lacks $platform"
import base64, json, sys
manifest, platform, name, signature = sys.argv[1:]
entry = json.load(open(manifest))["platforms"][platform]
assert json.load(open(manifest))["version"] == "0.2.0"
assert entry["url"] == "https://localhost/files/" + name, entry
assert entry["signature"] == base64.b64encode(open(signature, "rb").read()).decode(), entry
PY
}
release nsis
setup=velmoran-0.2.0-windows-x86_64-setup.exe
check_download "$setup" windows-x86_64-nsis
cp "$build/release/installer-files/velmoran.exe" "$work/velmoran-nsis.exe"

echo "== the NSIS installer, silent"
"$loader" "$publish/$setup" /S || fail "the NSIS installer failed with status $?"
expect_installed "$work/velmoran-nsis.exe"
[[ -f $install_dir/uninstall.exe ]] || fail "no uninstaller was installed"
reg_query "$nsis_key" >"$work/entry.txt" || fail "no uninstall entry $nsis_key"
for value in "DisplayName +REG_SZ +Velmoran" "DisplayVersion +REG_SZ +0.2.0" "Publisher +REG_SZ +tavrel" \
  "DisplayIcon +REG_SZ +C:.*\\\\Velmoran\\\\velmoran.exe,0" "UninstallString +REG_SZ +\"C:.*\\\\uninstall.exe\""; do
  grep -Eq "^ +$value$" "$work/entry.txt" || fail "the uninstall entry lacks $value: $(cat "$work/entry.txt")"
done

echo "== its uninstaller"
mkdir -p "$profile" && echo data >"$profile/keep"
"$loader" "$windows_install_dir\\uninstall.exe" /S || fail "the uninstaller failed with status $?"
expect_removed
! reg_query "$nsis_key" >/dev/null || fail "the uninstall entry stayed"

echo "== the NSIS installer, passive: progress on a display, no questions"
# A question (the missing runtime's notice among them) would hold the installer
# until the limit.
timeout 120 "$loader" "$publish/$setup" /P 2>/dev/null ||
  fail "the passive install ended with status $? (124: it waited for an answer)"
expect_installed "$work/velmoran-nsis.exe"

echo "== an update over a running copy, started again with its arguments"
# Two stand-ins for the program, each noting its start, inside installers made
# of the same script.
probe_log=$work/starts.txt hold=$work/hold-released
export VELMORAN_PROBE_LOG="Z:${probe_log//\//\\}"
for name in old new; do
  mkdir -p "$work/$name"
  x86_64-w64-mingw32-gcc -municode -O2 -DPROBE_NAME="L\"$name\"" -o "$work/$name/velmoran.exe" \
    "$here/tests/fixtures/windows/start_probe.c"
  cp "$build/release/installer-files/WebView2Loader.dll" "$work/$name/"
  makensis -V1 -DVERSION=0.2.0 -DVERSION_QUAD=0.2.0.0 -DPROGRAM_DIR="$work/$name" \
    -DICON_FILE="$build/release/generated/velmoran.ico" -DOUT_FILE="$work/setup-$name.exe" \
    "$here/packaging/windows/velmoran.nsi" >/dev/null
done
"$loader" "$work/setup-old.exe" /S || fail "installing the old copy failed"
"$loader" "$windows_install_dir\\velmoran.exe" --hold "Z:${hold//\//\\}" &
old_program=$!
wait_for "the old copy to start" has_line "$probe_log" "old started: --hold Z:${hold//\//\\}"
"$loader" "$work/setup-new.exe" /S /UPDATE /R /ARGS "a b" &
installer=$!
touch "$hold"
wait "$installer" || fail "the update ended with status $?"
wait "$old_program"
wait_for "the new copy to start" has_line "$probe_log" 'new started: "a b"'
[[ $(grep -n . "$probe_log" | cut -d: -f2- | tr '\n' '|') == "old started: --hold "*"|old ended|new started: \"a b\"|" ]] ||
  fail "the new copy did not start after the old one ended: $(cat "$probe_log")"
expect_installed "$work/new/velmoran.exe"
"$loader" "$windows_install_dir\\uninstall.exe" /S
expect_removed

echo "== the MSI package"
release msi
msi=velmoran-0.2.0-windows-x86_64.msi
check_download "$msi" windows-x86_64-msi
check_download "$setup" windows-x86_64-nsis
cp "$build/release/installer-files/velmoran.exe" "$work/velmoran-msi.exe"
# Without the web view runtime the package installs nothing; wine has none, so
# the rest of the run registers a stand-in version where the runtime would.
if "$loader" msiexec /i "Z:${publish//\//\\}\\$msi" /qn; then fail "the MSI installed without the web view runtime"; fi
[[ ! -e $install_dir ]] || fail "the MSI left $install_dir without the web view runtime"
register_runtime
# The program started when done says so on the error stream it inherits: without
# a web view runtime it ends at once with its start-up failure.
"$loader" msiexec /i "Z:${publish//\//\\}\\$msi" /qn AUTOLAUNCHAPP=1 2>"$work/msi-started.txt" ||
  fail "msiexec /i failed with status $?"
expect_installed "$work/velmoran-msi.exe"
wait_for "the installed program to start" grep -q '^Failed to setup app: ' "$work/msi-started.txt"
reg_query "HKCU\\$uninstall_keys" /s >"$work/user-entries.txt" || true
reg_query "HKLM\\$uninstall_keys" /s >"$work/machine-entries.txt" || true
# The system writes the package's own uninstall entry (wine under the machine's
# keys), the package adds the icon to it.
python3 - "$work/user-entries.txt" "$work/machine-entries.txt" <<'PY' || fail "the MSI's uninstall entry is incomplete"
import re, sys
values = {}
for path in sys.argv[1:]:
    key = None
    for line in open(path):
        if line.startswith("HKEY_"):
            key = re.search(r"\\(\{[0-9A-F-]+\})$", line.strip())
            key = key and key.group(1)
        elif key and (m := re.match(r"^ +(\w+) +REG_\w+ +(.*)$", line)):
            values.setdefault(key, {})[m.group(1)] = m.group(2)
ours = [v for v in values.values() if v.get("DisplayName") == "Velmoran"]
assert len(ours) == 1, values
entry = ours[0]
assert entry["DisplayVersion"] == "0.2.0" and entry["Publisher"] == "tavrel", entry
assert re.fullmatch(r"C:.*\\Velmoran\\velmoran\.exe,0", entry["DisplayIcon"]), entry
PY
"$loader" msiexec /x "Z:${publish//\//\\}\\$msi" /qn || fail "msiexec /x failed with status $?"
expect_removed
! grep -q Velmoran <(reg_query "HKLM\\$uninstall_keys" /s; reg_query "HKCU\\$uninstall_keys" /s) ||
  fail "the MSI's uninstall entry stayed"

echo "== the MSI package starts the program with LAUNCHAPPARGS"
mkdir -p "$work/msi-probe"
cp "$work/new/velmoran.exe" "$work/new/WebView2Loader.dll" "$build/release/generated/velmoran.ico" "$work/msi-probe/"
(cd "$work/msi-probe" && wixl -a x64 -D Version=0.2.0 -D NumericVersion=0.2.0 -o "$work/probe.msi" \
  "$here/packaging/windows/velmoran.wxs")
"$loader" msiexec /i "Z:${work//\//\\}\\probe.msi" /qn AUTOLAUNCHAPP=True "LAUNCHAPPARGS=a b" ||
  fail "msiexec /i of the stand-in failed with status $?"
wait_for "the stand-in to start" has_line "$probe_log" "new started: a b"

echo "the Windows installers passed in $((SECONDS - started)) s"

#!/usr/bin/env bash
# Installs the build into a prefix of a user's own (with a space in its path) and
# makes the Debian package, then checks both: the files and where they go, the
# desktop entry (desktop-file-validate), the AppStream metadata (appstreamcli),
# the icons' sizes, the package's control fields and lintian (no errors).
#
#   install_rules_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmoran-install-rules-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT COMMAND...: runs COMMAND, reports WHAT when it fails
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
same() {  # same WHAT EXPECTED ACTUAL
  [[ $2 == "$3" ]] || { echo "FAILED: $1: expected [$2], got [$3]" >&2; failures=$((failures + 1)); }
}
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache VELMORAN_VERSION)
debian_version=$(cmake -DVELMORAN_VERSION="$version" -P "$(dirname "$0")/../../cmake/DebianVersion.cmake")
arch=$(dpkg --print-architecture)
app=com.tavrel.velmoran

# What a prefix holds after an install, and what the desktop sees of it.
expected_files() {
  printf '%s\n' bin/velmoran "share/applications/$app.desktop" share/doc/velmoran/changelog.gz \
    share/doc/velmoran/copyright share/icons/hicolor/128x128/apps/velmoran.png \
    share/icons/hicolor/256x256/apps/velmoran.png share/icons/hicolor/32x32/apps/velmoran.png \
    share/man/man1/velmoran.1.gz "share/metainfo/$app.metainfo.xml"
}
check_tree() {  # check_tree ROOT PREFIX EXEC_LINE
  local root=$1 prefix=$2 exec_line=$3
  same "files under $prefix" "$(expected_files)" "$(cd "$root$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
  local desktop=$root$prefix/share/applications/$app.desktop metainfo=$root$prefix/share/metainfo/$app.metainfo.xml
  check "desktop-file-validate $desktop" desktop-file-validate "$desktop"
  same "the desktop entry's Exec" "$exec_line" "$(grep '^Exec=' "$desktop")"
  for key in "Name=Velmoran" "Icon=velmoran" "Categories=Office;Finance;" "StartupWMClass=Velmoran"; do
    check "the desktop entry has $key" grep -qxF "$key" "$desktop"
  done
  check "appstreamcli validate --no-net $metainfo" appstreamcli validate --no-net "$metainfo"
  check "the metadata names release $version and its date" \
    grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"/>" "$metainfo"
  for size in 32 128 256; do
    same "the ${size}px icon's size" "${size}x${size}" \
      "$(identify -format '%wx%h' "$root$prefix/share/icons/hicolor/${size}x${size}/apps/velmoran.png")"
  done
  check "the executable is executable" test -x "$root$prefix/bin/velmoran"
}

echo "== cmake --install into a prefix of the user's own"
own="$work/my home/.local"
cmake --install "$build" --prefix "$own" >/dev/null
check_tree "" "$own" "Exec=\"$own/bin/velmoran\""

echo "== the Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
deb=$work/package/velmoran_${debian_version}_$arch.deb
check "cpack wrote $(basename "$deb")" test -f "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
same "Package" velmoran "$(field Package)"
same "Version" "$debian_version" "$(field Version)"
same "Architecture" "$arch" "$(field Architecture)"
same "Maintainer" "Mara Ellison <mara.ellison@tavrel.com>" "$(field Maintainer)"
same "Section" misc "$(field Section)"
same "Homepage" https://www.tavrel.com/velmoran "$(field Homepage)"
same "Recommends" pkexec "$(field Recommends)"
check "Description" grep -q '^desktop client for a trading assistant' <(field Description)
# Depends come from the executable's libraries.
depends=$(field Depends)
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libsodium23 libzip4 libbrotli1; do
  check "Depends names $library" grep -qE "(^|, )$library( |,|$)" <<<"$depends"
done
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root" /usr "Exec=/usr/bin/velmoran"
same "the package's files are root's" "" "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"
echo "Depends: $depends"
echo "size: $(stat -c %s "$deb") bytes"

echo "== lintian"
lint_status=0
lint=$(lintian --fail-on error "$deb" 2>&1) || lint_status=$?
grep -v 'running with root privileges' <<<"$lint" || true
same "lintian's status (no errors)" 0 "$lint_status"

((failures == 0)) || { echo "$failures check(s) failed" >&2; exit 1; }
echo "install rules: all checks passed"

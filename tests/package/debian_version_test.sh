#!/usr/bin/env bash
# The package's Debian version (cmake/DebianVersion.cmake) against the package
# tool itself: for every pair of the versions in semver_order.txt (ascending, in
# the update client's order, which updater_logic_test checks), `dpkg
# --compare-versions` orders their Debian versions the same way; versions that
# cannot be ordered so are refused with their reason, by the mapping, by a
# configure and by scripts/release.sh.
#
#   debian_version_test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/velmoran-debian-version-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
debian_version() {
  cmake -DVELMORAN_VERSION="$1" -P "$root/cmake/DebianVersion.cmake"
}

# A configure with a version that cannot be packaged, meanwhile (it takes a while).
cmake -S "$root" -B "$work/build" -DVELMORAN_BUILD_TESTS=OFF -DVELMORAN_VERSION=1.0.0+007 >"$work/configure.log" 2>&1 &
configure=$!

mapfile -t versions <"$here/semver_order.txt"
mapfile -t debian < <(debian_version "$(IFS=';' && echo "${versions[*]}")")
((${#debian[@]} == ${#versions[@]})) || { echo "FAILED: ${#versions[@]} versions, ${#debian[@]} mapped" >&2; exit 1; }
for k in "${!debian[@]}"; do
  # The package tool warns about a version it cannot read.
  warning=$(dpkg --compare-versions "${debian[k]}" eq "${debian[k]}" 2>&1) || fail "${debian[k]} is not equal to itself"
  [[ -z $warning ]] || fail "${versions[k]} gave ${debian[k]}: $warning"
done

# Every pair, lower first, two at a time; the pairs are named only when one fails.
pairs() {
  for ((i = 0; i < ${#debian[@]}; i++)); do
    for ((j = i + 1; j < ${#debian[@]}; j++)); do
      "$@" "$i" "$j"
    done
  done
}
ask() { printf '%s\0lt\0%s\0' "${debian[$1]}" "${debian[$2]}"; }
tell() {
  dpkg --compare-versions "${debian[$1]}" lt "${debian[$2]}" ||
    fail "${versions[$1]} < ${versions[$2]}, but the package tool orders ${debian[$1]} at or above ${debian[$2]}"
}
pairs ask | xargs -0 -n 3 -P 2 dpkg --compare-versions || pairs tell
echo "$(( ${#debian[@]} * (${#debian[@]} - 1) / 2 )) pairs of Debian versions ordered as the program orders them"

# Refused, with the reason.
refusals=(
  '1.0.0+007|1.0.0+007` cannot be a Debian package version that orders as the program orders it: its build identifier `007` has a leading zero'
  '1.0.0-rc.01|1.0.0-rc.01` is not a semantic version: its pre-release identifier `01` has a leading zero'
  'v1.0.0|v1.0.0` is not a semantic version such as 0.2.0'
  '1.0|1.0` is not a semantic version'
  '1.0.0-rc..1|1.0.0-rc..1` is not a semantic version'
  '1.0.0-|1.0.0-` is not a semantic version'
  '01.0.0|01.0.0` is not a semantic version'
)
for refusal in "${refusals[@]}"; do
  version=${refusal%%|*}
  reason=${refusal#*|}
  if out=$(debian_version "$version" 2>&1); then
    fail "$version was mapped to $out"
  else
    grep -qF "$reason" <<<"$(tr -s ' \n' '  ' <<<"$out")" || fail "$version refused without its reason: $out"
  fi
done

# The same refusal ends a configure, and the release tool before it builds anything.
if wait "$configure"; then
  fail "a configure took the version 1.0.0+007"
else
  grep -qF 'VELMORAN_VERSION: the version `1.0.0+007` cannot be a Debian package version' \
    <<<"$(tr -s ' \n' '  ' <"$work/configure.log")" || fail "the configure failed otherwise: $(cat "$work/configure.log")"
fi
if out=$(bash "$root/scripts/release.sh" --version 1.0.0+007 --secret-key "$work/none" --url-base https://example.test/ \
  --build-dir "$work/release" 2>&1); then
  fail "release.sh took the version 1.0.0+007"
else
  [[ $out == 'release: the version `1.0.0+007` cannot be a Debian package version that orders as the program orders it: its build identifier `007` has a leading zero, which the package tool ignores' ]] ||
    fail "release.sh failed otherwise: $out"
  [[ ! -e $work/release ]] || fail "release.sh made its build folder"
fi

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }

#!/usr/bin/env bash
# Publishes an update: builds the release executable (with --kind deb, the Debian
# package; with --target windows, the Windows installer of --kind nsis or msi,
# cross-built) with the given version in its own build folder, signs it with the
# publisher's minisign secret key (the version bound into the trusted comment),
# checks the signature against the public key the build carries, and writes
# latest.json with this platform's entry.
#
#   scripts/release.sh --version 0.2.0 --secret-key ~/.velmoran-keys/velmoran-update.key \
#     --url-base https://updates.tavrel.com/velmoran/ [--notes TEXT | --notes-file FILE]
#     [--target linux|windows] [--kind deb|appimage|nsis|msi] [--out DIR]
#     [--build-dir DIR] [--pub-date RFC3339] [-- EXTRA CMAKE ARGUMENTS]
#
# The output folder receives the executable (or velmoran_VERSION_ARCH.deb, or
# velmoran-VERSION-windows-x86_64-setup.exe / velmoran-VERSION-windows-x86_64.msi), its
# .minisig and latest.json. Upload the download and .minisig under --url-base, then
# latest.json to the update endpoint.
# Running the tool again for the same version with another --kind adds that entry to
# the folder's latest.json; a different version starts a new manifest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

die() {
  echo "release: $*" >&2
  exit 1
}

usage() {
  sed -n '9,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

version= secret_key= url_base= notes= notes_file= kind= out= build_dir= pub_date= target=linux
extra_cmake=()
while (($#)); do
  case $1 in
    --version) version=${2-}; shift 2 ;;
    --secret-key) secret_key=${2-}; shift 2 ;;
    --url-base) url_base=${2-}; shift 2 ;;
    --notes) notes=${2-}; shift 2 ;;
    --notes-file) notes_file=${2-}; shift 2 ;;
    --kind) kind=${2-}; shift 2 ;;
    --target) target=${2-}; shift 2 ;;
    --out) out=${2-}; shift 2 ;;
    --build-dir) build_dir=${2-}; shift 2 ;;
    --pub-date) pub_date=${2-}; shift 2 ;;
    --) shift; extra_cmake=("$@"); break ;;
    -h | --help) usage ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done

[[ -n $version && -n $secret_key && -n $url_base ]] || usage
# A semantic version: it goes into the file name, the trusted comment and the manifest.
semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$'
[[ $version =~ $semver ]] || die "the version \`$version\` is not a semantic version such as 0.2.0"
# The Debian version the package gets, ordered by the package tool as the program
# orders versions; one that cannot be is refused before anything is built.
command -v cmake >/dev/null || die "cmake is not installed (scripts/setup.sh installs it)"
case $target in
  linux) ;;
  # The Windows program is always installed by an installer; the NSIS one is its default.
  windows) kind=${kind:-nsis} ;;
  *) die "the target must be linux or windows, not \`$target\`" ;;
esac
version_error=$(mktemp)
if [[ $target == windows ]]; then
  # Windows version resources and installers hold four numbers; the pre-release and
  # build labels stay in the texts.
  numeric_version=${version%%[-+]*}
elif ! debian_version=$(cmake -DVELMORAN_VERSION="$version" -P "$here/cmake/DebianVersion.cmake" 2>"$version_error"); then
  reason=$(sed -n 's/^  //p' "$version_error" | tr '\n' ' ')
  rm -f "$version_error"
  die "${reason% }"
fi
rm -f "$version_error"
case $target:$kind in
  windows:nsis | windows:msi) ;;
  windows:*) die "the Windows installer kind must be nsis or msi, not \`$kind\`" ;;
  linux:nsis | linux:msi) die "an $kind installer is built with --target windows" ;;
  linux:"" | linux:deb | linux:appimage) ;;
  # An rpm build installs its updates with the rpm tools, which need an .rpm: none is built here.
  linux:rpm) die "no rpm package is built here: publish rpm updates from a machine that builds one" ;;
  *) die "the installer kind must be deb or appimage, not \`$kind\`" ;;
esac
[[ $url_base == https://* ]] || die "the download URL base must use https"
[[ $url_base == */ ]] || url_base+=/
[[ -z $notes || -z $notes_file ]] || die "give --notes or --notes-file, not both"
if [[ -n $notes_file ]]; then
  [[ -r $notes_file ]] || die "cannot read the notes file $notes_file"
  notes=$(cat "$notes_file")
fi

# The secret key never lives in the repository.
[[ -f $secret_key && -r $secret_key ]] || die "cannot read the secret key file $secret_key"
key_path=$(realpath "$secret_key")
[[ $key_path != "$here"/* ]] || die "the secret key must be kept outside the repository ($key_path)"
tools=(minisign cmake node base64)
[[ $kind != deb ]] || tools+=(dpkg dpkg-deb dpkg-shlibdeps)
[[ $kind != nsis ]] || tools+=(makensis)
[[ $kind != msi ]] || tools+=(wixl)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/setup.sh installs it)"
done

if [[ $target == windows ]]; then
  arch=x86_64
else
  case $(uname -m) in
    x86_64 | amd64) arch=x86_64 ;;
    aarch64 | arm64) arch=aarch64 ;;
    *) die "no release platform for the processor $(uname -m)" ;;
  esac
fi
platform_key=$target-$arch${kind:+-$kind}
if [[ $target == windows ]]; then
  build_dir=${build_dir:-$here/build-release-windows}
else
  build_dir=${build_dir:-$here/build-release}
fi
out=${out:-$build_dir/publish}
pub_date=${pub_date:-$(date -u +%Y-%m-%dT%H:%M:%SZ)}
# The program refuses a manifest whose date it cannot read: every user's check would fail.
rfc3339='^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])[Tt]([01][0-9]|2[0-3]):[0-5][0-9]:([0-5][0-9]|60)(\.[0-9]+)?([Zz]|[+-]([01][0-9]|2[0-3]):[0-5][0-9])$'
[[ $pub_date =~ $rfc3339 ]] || die "the publication date \`$pub_date\` is not an RFC 3339 date such as 2025-01-31T12:00:00Z"

echo "== building Velmoran $version${kind:+ ($kind)} in $build_dir"
cross=()
if [[ $target == windows ]]; then
  # The cross compiler, the target's libraries and the web view's SDK, made once.
  settings=$(bash "$here/scripts/build-windows.sh" --libraries) || die "preparing the Windows build failed"
  windows_prefix=$(sed -n 's/^VELMORAN_WINDOWS_PREFIX=//p' <<<"$settings")
  webview_sdk=$(sed -n 's/^VELMORAN_WEBVIEW_SDK=//p' <<<"$settings")
  cross=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/windows-x86_64.cmake" -DVELMORAN_WINDOWS_PREFIX="$windows_prefix"
         -DVELMORAN_WEBVIEW_SDK="$webview_sdk")
fi
# Settings left in the folder's cache by an earlier run are dropped, so that only
# the product's defaults and this run's arguments apply.
cmake -S "$here" -B "$build_dir" "${cross[@]}" \
  -U VELMORAN_UPDATE_ENDPOINT -U VELMORAN_UPDATE_PUBKEY -U VELMORAN_TEST_CA_FILE \
  -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_TESTS=OFF \
  -DVELMORAN_VERSION="$version" -DVELMORAN_INSTALLER_KIND="$kind" -DVELMORAN_RELEASE_DATE="${pub_date:0:10}" \
  "${extra_cmake[@]}" >/dev/null
cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"
}
[[ $(cache_value VELMORAN_VERSION) == "$version" ]] || die "the build folder did not take the version $version"
[[ $(cache_value VELMORAN_INSTALLER_KIND) == "$kind" ]] ||
  die "the build folder did not take the installer kind \`$kind\` (an argument after -- sets another)"
targets=(velmoran)
# A package carries the update's installer too.
[[ $kind != deb ]] || targets+=(velmoran-install-update)
cmake --build "$build_dir" --target "${targets[@]}" -j "${VELMORAN_JOBS:-$(nproc)}"
if [[ $kind == deb ]]; then
  # The package CPack makes of the install rules, named with its Debian version.
  deb_name=velmoran_${debian_version}_$(dpkg --print-architecture).deb
  rm -f "$build_dir/$deb_name"
  (cd "$build_dir" && cpack -G DEB >/dev/null)
  [[ -f $build_dir/$deb_name ]] || die "cpack did not write $deb_name"
fi

[[ -z $(cache_value VELMORAN_TEST_CA_FILE) ]] ||
  echo "release: warning: this build trusts the test CA $(cache_value VELMORAN_TEST_CA_FILE)" >&2

mkdir -p "$out"
if [[ $target == windows ]]; then
  # The installer, made of the sources in packaging/windows with this version. Both
  # tools read and write by absolute paths: each runs in a folder of its own.
  out_path=$(realpath "$out")
  program_dir=$(realpath "$build_dir")/installer-files
  rm -rf "$program_dir" && mkdir -p "$program_dir"
  x86_64-w64-mingw32-strip --strip-unneeded -o "$program_dir/velmoran.exe" "$build_dir/velmoran.exe"
  cp "$build_dir/WebView2Loader.dll" "$build_dir/generated/velmoran.ico" "$program_dir/"
  if [[ $kind == nsis ]]; then
    name=velmoran-$version-windows-$arch-setup.exe
    makensis -V1 -DVERSION="$version" -DVERSION_QUAD="$numeric_version.0" -DPROGRAM_DIR="$program_dir" \
      -DICON_FILE="$program_dir/velmoran.ico" -DOUT_FILE="$out_path/$name.tmp" \
      "$here/packaging/windows/velmoran.nsi" || die "makensis failed"
  else
    name=velmoran-$version-windows-$arch.msi
    # wixl reads the package's files by names relative to the folder it runs in.
    (cd "$program_dir" && wixl -a x64 -D Version="$version" -D NumericVersion="$numeric_version" \
      -o "$out_path/$name.tmp" "$here/packaging/windows/velmoran.wxs") || die "wixl failed"
  fi
  artifact=$out/$name
  chmod 0644 "$artifact.tmp"
elif [[ $kind == deb ]]; then
  name=$deb_name
  artifact=$out/$name
  cp "$build_dir/$deb_name" "$artifact.tmp"
  chmod 0644 "$artifact.tmp"
else
  name=velmoran-$version-$platform_key
  artifact=$out/$name
  cp "$build_dir/velmoran" "$artifact.tmp"
  strip --strip-unneeded "$artifact.tmp" 2>/dev/null || true
  chmod 0755 "$artifact.tmp"
fi
mv -f "$artifact.tmp" "$artifact"

echo "== signing $name"
rm -f "$artifact.minisig"
trusted=$(printf 'timestamp:%s\tversion:%s' "$(date -u +%s)" "$version")
minisign -S -s "$secret_key" -m "$artifact" -x "$artifact.minisig" -t "$trusted" \
  -c "signature of $name" >/dev/null

# The build checks downloads against the public key built into it: prove now that
# this signature passes, rather than have every user's update fail.
pubkey_file=$(mktemp)
trap 'rm -f "$pubkey_file"' EXIT
cache_value VELMORAN_UPDATE_PUBKEY | base64 -d >"$pubkey_file" 2>/dev/null ||
  die "the build's VELMORAN_UPDATE_PUBKEY is not base64"
if ! minisign -V -q -p "$pubkey_file" -m "$artifact" -x "$artifact.minisig" >/dev/null; then
  rm -f "$artifact" "$artifact.minisig"
  die "the secret key does not match the public key built into the program; nothing to publish"
fi

echo "== writing $out/latest.json"
signature=$(base64 -w0 "$artifact.minisig")
MANIFEST="$out/latest.json" VERSION="$version" NOTES="$notes" HAS_NOTES=$([[ -n $notes ]] && echo 1 || echo 0) \
  PUB_DATE="$pub_date" KEY="$platform_key" URL="$url_base$name" SIGNATURE="$signature" \
  node - <<'EOF'
const fs = require('node:fs');
const { MANIFEST, VERSION, NOTES, HAS_NOTES, PUB_DATE, KEY, URL, SIGNATURE } = process.env;
// Another platform's entry of the same version stays, and so do its notes unless new
// ones are given; a manifest of another version is replaced.
let platforms = {};
let notes = null;
try {
  const earlier = JSON.parse(fs.readFileSync(MANIFEST, 'utf8'));
  if (earlier.version === VERSION) {
    platforms = earlier.platforms ?? {};
    notes = earlier.notes ?? null;
  }
} catch {}
if (HAS_NOTES === '1') notes = NOTES;
platforms[KEY] = { url: URL, signature: SIGNATURE };
const manifest = { version: VERSION, notes, pub_date: PUB_DATE, platforms };
fs.writeFileSync(`${MANIFEST}.tmp`, JSON.stringify(manifest, null, 2) + '\n');
fs.renameSync(`${MANIFEST}.tmp`, MANIFEST);
EOF

echo "published $platform_key $version:"
echo "  $artifact"
echo "  $artifact.minisig"
echo "  $out/latest.json"

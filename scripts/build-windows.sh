#!/usr/bin/env bash
# Builds the Windows program on Debian 12: build-windows/velmoran.exe, one 64-bit
# graphical executable linked statically, with the web view's loader beside it.
# Installs the cross compiler and wine, builds the target's libraries once from
# Debian's source packages into build-windows/prefix, fetches the web view's SDK
# as a NuGet package, then builds with the project's own CMake files.
#   --tests       also the host's unit tests (ctest then runs them under wine)
#   --libraries   only the tools, the page, the target's libraries and the SDK, for
#                 a build folder of the caller's own (the release tool's)
# Quick when nothing changed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORAN_WINDOWS_BUILD_DIR:-$here/build-windows}
jobs=${VELMORAN_JOBS:-$(nproc)}
tests=OFF libraries_only=0
[[ ${1-} == --tests ]] && tests=ON
[[ ${1-} == --libraries ]] && libraries_only=1

# ---- the machine's tools ------------------------------------------------------
bash "$here/scripts/install-packages.sh" \
  g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine64 nsis wixl \
  cmake make pkg-config dpkg-dev nlohmann-json3-dev libbrotli-dev libsodium-dev
if ! command -v dotnet >/dev/null; then
  echo "The dotnet command is needed to fetch the web view's SDK (a NuGet package); install the .NET SDK." >&2
  exit 1
fi
# The page itself, built by the same step as the Linux program's.
bash "$here/scripts/setup.sh" --page

prefix=$build/prefix
sources=$build/sources
mkdir -p "$prefix/include" "$prefix/lib" "$sources"
export VELMORAN_WINDOWS_PREFIX=$prefix
cross=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/windows-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)

# ---- Debian's source packages, through an apt configuration of our own ---------
# A deb-src line for the machine's own Debian mirror and release; the machine's
# apt configuration is read, never changed.
apt_private() {
  local dir=$build/apt
  if [[ ! -f $dir/sources.list ]]; then
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    local mirror codename
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [[ -n $mirror ]] || mirror=$(awk '$1 == "deb" && $2 !~ /^\[/ {print $2; exit}' /etc/apt/sources.list)
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main" >"$dir/sources.list"
  fi
  apt-get -qq -o APT::Sandbox::User=root -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" "$@"
}

# Unpacks the source package $1 (with Debian's patches) into sources/$1 once.
unpack_source() {
  local name=$1
  [[ -d $sources/$name ]] && return
  if [[ ! -f $build/apt/updated ]]; then
    apt_private update
    touch "$build/apt/updated"
  fi
  local download=$sources/download-$name
  rm -rf "$download" && mkdir -p "$download"
  (cd "$download" && apt_private source --download-only "$name" >/dev/null)
  dpkg-source --no-check -x "$download"/*.dsc "$sources/$name.tmp" >/dev/null
  mv "$sources/$name.tmp" "$sources/$name"
  rm -rf "$download"
}

# Builds a library once: $1 its name, then the command that installs it. What the
# build says goes to logs/NAME.log, shown when it fails.
library() {
  local name=$1 stamp=$prefix/.built-$1
  [[ -f $stamp ]] && return
  shift
  echo "== building $name for Windows"
  mkdir -p "$build/logs"
  if ! ("$@") >"$build/logs/$name.log" 2>&1; then
    tail -n 40 "$build/logs/$name.log" >&2
    echo "building $name for Windows failed (the whole log: $build/logs/$name.log)" >&2
    exit 1
  fi
  touch "$stamp"
}

build_zlib() {
  unpack_source zlib
  # Debian's tarball lacks the resource file of the shared library: only the
  # static one is built, and installed by hand.
  cmake -S "$sources/zlib" -B "$sources/zlib/build" "${cross[@]}"
  cmake --build "$sources/zlib/build" -j "$jobs" --target zlibstatic
  cp "$sources/zlib/build/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$sources/zlib/zlib.h" "$sources/zlib/build/zconf.h" "$prefix/include/"
}

build_brotli() {
  unpack_source brotli
  cmake -S "$sources/brotli" -B "$sources/brotli/build" "${cross[@]}" -DBROTLI_DISABLE_TESTS=ON
  cmake --build "$sources/brotli/build" -j "$jobs" --target brotlicommon-static brotlidec-static brotlienc-static
  cp "$sources/brotli/build"/libbrotli*-static.a "$prefix/lib/"
  cp -r "$sources/brotli/c/include/brotli" "$prefix/include/"
}

build_sodium() {
  unpack_source libsodium
  cmake -S "$here/cmake/windows-sodium" -B "$sources/libsodium/build" "${cross[@]}" \
    -DSODIUM_SOURCE="$sources/libsodium"
  cmake --build "$sources/libsodium/build" -j "$jobs"
  cp "$sources/libsodium/build/libsodium.a" "$prefix/lib/"
  cp -r "$sources/libsodium/src/libsodium/include/sodium" "$sources/libsodium/src/libsodium/include/sodium.h" \
    "$prefix/include/"
  cp "$sources/libsodium/builds/msvc/version.h" "$prefix/include/sodium/version.h"
}

build_libzip() {
  unpack_source libzip
  cmake -S "$sources/libzip" -B "$sources/libzip/build" "${cross[@]}" \
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build "$sources/libzip/build" -j "$jobs"
  cmake --install "$sources/libzip/build"
}

build_curl() {
  # Only its URL reader serves on Windows, so that addresses read alike on both
  # systems: no TLS, no compression, no other protocol's library.
  unpack_source curl
  cmake -S "$sources/curl" -B "$sources/curl/build" "${cross[@]}" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=OFF -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DCURL_STATICLIB=ON
  cmake --build "$sources/curl/build" -j "$jobs" --target libcurl
  cmake --install "$sources/curl/build"
}

build_googletest() {
  unpack_source googletest
  cmake -S "$sources/googletest" -B "$sources/googletest/build" "${cross[@]}" -DINSTALL_GTEST=ON
  cmake --build "$sources/googletest/build" -j "$jobs"
  cmake --install "$sources/googletest/build"
}

copy_json() {
  # A header-only library: Debian's headers serve any target.
  cp -r /usr/include/nlohmann "$prefix/include/"
}

library zlib build_zlib
library brotli build_brotli
library libsodium build_sodium
library libzip build_libzip
library nlohmann-json copy_json
library curl build_curl
[[ $tests == ON ]] && library googletest build_googletest

# ---- the web view's SDK: a NuGet package, restored and never committed ---------
webview_version=1.0.2903.40
sdk=$build/nuget/microsoft.web.webview2/$webview_version/build/native
if [[ ! -f $sdk/include/WebView2.h ]]; then
  echo "== fetching the web view's SDK $webview_version"
  restore=$build/nuget-restore
  mkdir -p "$restore"
  framework=net$(dotnet --version | cut -d. -f1).0
  cat >"$restore/webview-sdk.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>$framework</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="Microsoft.Web.WebView2" Version="[$webview_version]" /></ItemGroup>
</Project>
EOF
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$restore/webview-sdk.csproj" \
    --packages "$build/nuget" -v quiet >/dev/null
fi

if ((libraries_only)); then
  echo "VELMORAN_WINDOWS_PREFIX=$prefix"
  echo "VELMORAN_WEBVIEW_SDK=$sdk"
  exit 0
fi

# ---- the program ---------------------------------------------------------------
# A folder configured with the tests keeps them.
if [[ ! -f $build/Makefile ]] || { [[ $tests == ON ]] && grep -q '^VELMORAN_BUILD_TESTS:BOOL=OFF$' "$build/CMakeCache.txt"; }; then
  cmake -S "$here" -B "$build" "${cross[@]}" -DVELMORAN_WINDOWS_PREFIX="$prefix" \
    -DVELMORAN_WEBVIEW_SDK="$sdk" -DVELMORAN_BUILD_TESTS=$tests >/dev/null
fi
cmake --build "$build" -j "$jobs"

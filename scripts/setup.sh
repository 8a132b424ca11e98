#!/usr/bin/env bash
# Installs what building, running and testing Velmoran needs on Debian 12 (as root).
# With --run, only what building and running the program needs; with --page, only
# the page's own packages (the Windows build's part). Quick when everything is
# already there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev
  libsodium-dev libzip-dev libbrotli-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  minisign openssl ca-certificates curl
  xvfb xauth openbox xdotool x11-utils wmctrl imagemagick webkit2gtk-driver chromium
  mutter weston dbus-daemon python3-dbus
  desktop-file-utils appstream lintian
  polkitd pkexec dbus passwd
  at-spi2-core python3-pyatspi
  glib-networking gsettings-desktop-schemas libglib2.0-bin libproxy1-plugin-webkit
)
if [[ ${1-} == --run ]]; then
  # The program and, without a display, the screenshot of its window.
  packages=(
    build-essential cmake pkg-config
    libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev
    libsodium-dev libzip-dev libbrotli-dev ca-certificates glib-networking
    xvfb xauth openbox x11-utils imagemagick
  )
fi
if [[ ${1-} != --page ]]; then
  bash "$here/scripts/install-packages.sh" "${packages[@]}"
fi

# The page's packages, exactly as locked; skipped while the lock file is unchanged.
cd "$here/page"
stamp=node_modules/.velmoran-lock
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi

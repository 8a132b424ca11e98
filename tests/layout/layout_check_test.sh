#!/usr/bin/env bash
# The layout check on small trees: each case writes its files, runs the check and
# compares its status and the fault it names.
set -euo pipefail
python=${1:-python3}
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layout.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# name | expected status | text the fault names | files as path=content, separated by ";"
cases=(
  'a clean tree passes|0||lib/result.h=;bridge/command.h=#include "lib/result.h";shell/app.cpp=#include <gtk/gtk.h>\n#include "bridge/command.h"'
  'two folders that include each other|1|bridge -> shell -> bridge|bridge/command.h=#include "shell/app_control.h";shell/app_control.h=;shell/app.cpp=#include "bridge/command.h"'
  'a cycle through a third folder|1|a -> b -> c -> a|a/x.h=#include "b/y.h";b/y.h=#include "c/z.h";c/z.h=#include "a/w.h";a/w.h='
  'a folder and its sub-folder|1|updater -> updater/handoff -> updater|updater/u.h=#include "updater/handoff/h.h";updater/handoff/h.h=#include "updater/o.h";updater/o.h='
  'the core includes WebKit|1|the core includes a GUI toolkit: bridge/outbox.h|bridge/outbox.h=#include <webkit2/webkit2.h>'
  'the core includes a shell header|1|the core includes a shell: startup/run.cpp|startup/run.cpp=#include "shell/application.h";shell/application.h='
  'a second shell may use its toolkit|0||shell_win32/window.cpp=#include <gtk/gtk.h>\n#include "WebView2.h"'
  'the core includes GLib|1|the core includes GLib outside a platform file: bridge/page_origin.cpp|bridge/page_origin.cpp=#include <glib.h>'
  'a POSIX platform file may use GLib|0||platform/proxy_lookup.posix.cpp=#include <gio/gio.h>'
  'the core includes the web view SDK|1|the core includes a GUI toolkit: bridge/view.h|bridge/view.h=#include "WebView2.h"'
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name status text files <<<"$entry"
  tree="$work/$RANDOM$RANDOM"
  IFS=';' read -ra parts <<<"$files"
  for part in "${parts[@]}"; do
    mkdir -p "$tree/$(dirname "${part%%=*}")"
    printf '%b\n' "${part#*=}" >"$tree/${part%%=*}"
  done
  set +e
  out=$("$python" "$check" "$tree" 2>&1)
  got=$?
  set -e
  if [[ $got != "$status" ]] || [[ -n $text && $out != *"$text"* ]]; then
    echo "FAIL: $name: status $got (expected $status), output:"$'\n'"$out"
    failed=1
  else
    echo "ok: $name"
  fi
done
exit $failed

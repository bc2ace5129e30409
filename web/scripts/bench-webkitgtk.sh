#!/usr/bin/env bash
# Runs bench-webkitgtk.js in the program's own window (WebKitGTK under Xvfb) and prints its
# report. Needs the desktop build (build/bin/vorpane_shell_probe).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
probe="${PROBE:-$here/../../build/bin/vorpane_shell_probe}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/runtime"
XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
    xvfb-run -a -s "-screen 0 1280x900x24" "$probe" "$here/bench-webkitgtk.js"

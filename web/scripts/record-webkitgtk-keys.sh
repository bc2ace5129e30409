#!/usr/bin/env bash
# Records the key events WebKitGTK really sends (in the program's own window under Xvfb) into
# src/lib/webkitgtk-keys.json, the fixture of the editor's and the window's key-rule tests.
# Needs the desktop build (build/bin/vorpane_shell_probe). Run once per WebKitGTK upgrade.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
probe="${PROBE:-$here/../../build/bin/vorpane_shell_probe}"
out="$here/../src/lib/webkitgtk-keys.json"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/runtime"
XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" \
    NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
    xvfb-run -a -s "-screen 0 1280x900x24" "$probe" "$here/record-webkitgtk-keys.js" >"$tmp/out.txt"
node -e '
  const fs = require("fs");
  const lines = fs.readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  const r = lines.find((l) => l.type === "result" && l.name === "keys");
  if (!r) { console.error("no report:\n" + lines.map(JSON.stringify).join("\n")); process.exit(1); }
  const missing = Object.entries(r.detail.events).filter(([, e]) => e.missing).map(([k]) => k);
  if (missing.length) { console.error("no single keydown for: " + missing.join(", ")); process.exit(1); }
  const fixture = {
    about: "keydown events of the real window (WebKitGTK under X11, US layout) per key pressed, as X key names with modifiers",
    userAgent: r.detail.userAgent,
    events: r.detail.events,
  };
  fs.writeFileSync(process.argv[2], JSON.stringify(fixture, null, 2) + "\n");
  console.log("recorded " + Object.keys(fixture.events).length + " key presses");
' "$tmp/out.txt" "$out"

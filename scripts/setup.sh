#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine: the Debian packages listed in
# scripts/packages/*.txt and the npm packages of every folder that holds a package-lock.json.
# Idempotent: installs only what is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

mapfile -t wanted < <(cat "$root"/scripts/packages/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
# A package also counts as present when an installed package provides it (the nodejs package
# of some repositories provides npm and conflicts with Debian's own).
provided=" $(dpkg-query -W -f='${db:Status-Status} ${Provides}\n' 2>/dev/null | sed -n 's/^installed //p' |
    tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u | tr '\n' ' ')"
missing=()
for pkg in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)"
    [ "$status" = "installed" ] || [[ "$provided" == *" $pkg "* ]] || missing+=("$pkg")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages: reinstall only when the lock file changed since the last install.
for lock in "$root"/web/package-lock.json "$root"/third_party/tree-sitter/package-lock.json "$root"/tools/formatters/package-lock.json; do
    [ -f "$lock" ] || continue
    dir="$(dirname "$lock")"
    stamp="$dir/node_modules/.vorpane-lock-stamp"
    if [ ! -f "$stamp" ] || ! cmp -s "$lock" "$stamp"; then
        echo "setup: npm ci in ${dir#$root/}"
        extra=()
        # Grammar packages would try to build node add-ons; only their sources are used.
        case "$dir" in */third_party/*) extra=(--ignore-scripts) ;; esac
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error "${extra[@]}")
        cp "$lock" "$stamp"
    fi
done

#!/usr/bin/env bash
# Checks or applies the code format: clang-format (the root .clang-format) over our C++ in libs/,
# platform/, desktop/, bench/ and fuzz/, and web/'s pinned prettier (web/.prettierrc.json) over
# the front end's sources, tests and scripts.
#   scripts/format.sh --check   lists each file whose format differs; exits 1 when there is one
#   scripts/format.sh --write   formats those files in place
# Left out: third_party/ and every other folder (vendored or generated), and the sample sources
# under tests/data/ that tests read as they are.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root" || exit 2
mode="${1:---check}"
case "$mode" in --check | --write) ;; *) echo "usage: $0 [--check | --write]" >&2; exit 2 ;; esac
jobs="${JOBS:-$(nproc)}"

# Tracked files and new ones not ignored, so that a file not yet committed is checked too.
mapfile -t cpp < <(git ls-files --cached --others --exclude-standard -- libs platform desktop bench fuzz |
    grep -E '\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc|ipp)$' | grep -v '/tests/data/' | sort -u |
    while read -r f; do [ -f "$f" ] && echo "$f"; done)
web_globs=('src/**/*.{ts,tsx,css}' 'tests/**/*.{mjs,js}' 'scripts/**/*.{mjs,js}' 'bench/**/*.tsx' 'plugins/**/*.ts' 'vite.config.ts')
prettier="$root/web/node_modules/.bin/prettier"
if [ ! -x "$prettier" ]; then
    echo "format: web/node_modules/.bin/prettier is missing; run npm ci in web/ (make setup)" >&2
    exit 2
fi
if ! command -v clang-format >/dev/null; then
    echo "format: clang-format is missing (make setup installs it)" >&2
    exit 2
fi

if [ "$mode" = "--write" ]; then
    status=0
    printf '%s\0' "${cpp[@]}" | xargs -0 -r -n 16 -P "$jobs" clang-format -i || status=1
    (cd web && "$prettier" --log-level warn --write "${web_globs[@]}") >/dev/null || status=1
    exit "$status"
fi

# clang-format --dry-run says "<file>:<line>:<col>: warning: code should be clang-formatted";
# prettier --list-different prints the names of the files it would change (exit 1), and exits 2
# when it cannot read one.
status=0
cpp_out="$(printf '%s\0' "${cpp[@]}" | xargs -0 -r -n 16 -P "$jobs" clang-format --dry-run 2>&1)" || {
    echo "format: clang-format failed:" >&2
    grep -vE '^(.+):[0-9]+:[0-9]+: warning: |^ ' <<<"$cpp_out" | head -n 20 >&2
    status=1
}
bad_cpp="$(sed -nE 's/^(.+):[0-9]+:[0-9]+: (warning|error): .*/\1/p' <<<"$cpp_out" | sort -u)"
bad_web="$(cd web && "$prettier" --list-different "${web_globs[@]}")"
[ $? -le 1 ] || { echo "format: prettier failed" >&2; status=1; }
bad_web="$(sed -E '/^$/d; s#^#web/#' <<<"$bad_web")"
n_cpp="$(grep -c . <<<"$bad_cpp")"
n_web="$(grep -c . <<<"$bad_web")"
echo "format: ${#cpp[@]} C++ files checked, $n_cpp to format; front end: $n_web to format"
if [ -n "$bad_cpp$bad_web" ]; then
    printf '%s\n%s\n' "$bad_cpp" "$bad_web" | grep -v '^$' | sed 's/^/format: not formatted: /'
    echo "format: scripts/format.sh --write (make format) formats them"
    status=1
fi
exit "$status"

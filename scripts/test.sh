#!/usr/bin/env bash
# Builds and runs every test: the format check (scripts/format.sh), the C++ tests (normal and
# sanitizer builds, the CMake presets in CMakePresets.json) under ctest, then the front end's
# type check, unit tests and browser tests. Ends with one summary line.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
passed=0
failed=0
status=0
log="$root/build/test-logs"
recap=() # one line per stage, printed again at the end

count_ctest() { # reads a ctest log, adds its counts
    local line total fails
    line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)"
    [ -n "$line" ] || return 0
    recap+=("ctest $(basename "$1" .log): $line")
    fails="$(sed -E 's/.* ([0-9]+) tests failed out of.*/\1/' <<<"$line")"
    total="$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")"
    passed=$((passed + total - fails))
    failed=$((failed + fails))
}

run_ctest() { # name preset: configures, builds and tests with the configure, build and test
    # presets of that name
    local name="$1" preset="$2"
    echo "== $name: configure and build"
    cmake --preset "$preset" >/dev/null || { status=1; failed=$((failed + 1)); return; }
    if ! cmake --build --preset "$preset" -j "$jobs"; then
        status=1; failed=$((failed + 1)); return
    fi
    echo "== $name: ctest"
    mkdir -p "$log"
    ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log/$name.log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    count_ctest "$log/$name.log"
}

mkdir -p "$log"
# The format of the C++ and front-end sources: one check, counted as one test; the files it would
# change are listed again at the end.
echo "== format: check"
bash scripts/format.sh --check 2>&1 | tee "$log/format.log"
if [ "${PIPESTATUS[0]}" -eq 0 ]; then
    passed=$((passed + 1)); recap+=("format: checked, nothing to format")
else
    status=1; failed=$((failed + 1)); recap+=("format: $(grep -c '^format: not formatted: ' "$log/format.log") files to format (make format)")
fi
# The release build also makes the automation test build of the desktop program, which the
# end-to-end test drives with WebKit's WebDriver.
run_ctest release release
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest asan sanitizer
# The fuzz targets, built with clang for libFuzzer (only they and the libraries they call), each
# run for a bounded time (VOR_FUZZ_SECONDS, 20 by default).
run_ctest fuzz fuzz

if [ -f web/package.json ]; then
    echo "== web: type check, unit tests, browser tests"
    web_status=0
    (cd web && npm run --silent test:all) 2>&1 | tee "$log/web.log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || { status=1; web_status=1; }
    # vitest prints "Tests  N passed (T)" or "Tests  F failed | N passed (T)";
    # the browser runner ends with "browser: N passed, F failed".
    count_of() { grep -oE "[0-9]+ $1" <<<"$2" | grep -oE '[0-9]+' | head -n 1; }
    web_failed=0
    for line in "$(sed 's/\x1b\[[0-9;]*m//g' "$log/web.log" | grep -E '^ *Tests +[0-9]+ ' | tail -n 1)" \
        "$(grep -E '^browser: [0-9]+ passed, [0-9]+ failed$' "$log/web.log" | tail -n 1)"; do
        [ -n "$line" ] || continue
        recap+=("$(sed -E 's/^ *Tests +/vitest: /' <<<"$line")")
        p="$(count_of passed "$line")"
        f="$(count_of failed "$line")"
        passed=$((passed + ${p:-0}))
        web_failed=$((web_failed + ${f:-0}))
    done
    # A failed type check or build has no count of its own: count it as one failure.
    if [ "$web_status" -ne 0 ] && [ "$web_failed" -eq 0 ]; then web_failed=1; fi
    failed=$((failed + web_failed))
fi

# The names of failed tests, printed again here so that the last lines of the run show them.
failures="$( (cat "$log"/*.log 2>/dev/null || true) | sed 's/\x1b\[[0-9;]*m//g' |
    grep -E '^[[:space:]]+[0-9]+ - .* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)\)|^✗ | FAIL ' | sort -u | head -n 20)"
# Then the files the format check would change (the first ten).
unformatted="$(sed -n 's/^format: not formatted: /format: /p' "$log/format.log" 2>/dev/null)"
n_unformatted="$(grep -c . <<<"$unformatted")"
if [ "$n_unformatted" -gt 10 ]; then
    unformatted="$(head -n 10 <<<"$unformatted")"$'\n'"format: ... and $((n_unformatted - 10)) more"
fi
failures="$(printf '%s\n%s\n' "$failures" "$unformatted" | grep -v '^$')"

echo
if [ -n "$failures" ]; then
    echo "failed:"
    sed 's/^[[:space:]]*/  /' <<<"$failures"
fi
for line in "${recap[@]}"; do echo "$line"; done
echo "all: $passed passed, $failed failed"
exit "$status"
